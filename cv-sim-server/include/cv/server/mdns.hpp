#pragma once
// Our own small multicast DNS responder: it announces the listener as a
// `_corvane._tcp.local.` service, answers queries for it and says goodbye
// (the same records with a lifetime of 0) when withdrawn. Only IPv4
// multicast (224.0.0.251:5353) is used; the records name every address of
// the machine's interfaces, IPv6 ones included.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/server/peer.hpp"

namespace cv::server {

inline constexpr const char *kServiceType = "_corvane._tcp.local.";
inline constexpr std::uint16_t kDefaultPort = 7250;

struct ServiceInfo {
    std::string instance; // "Corvane on <host>" [" (<port>)"]
    std::string host;     // "<host with - for other characters>.local."
    std::uint16_t port = 0;
    std::vector<std::pair<std::string, std::string>> txt; // v=1, layout=<name>
    bool operator==(const ServiceInfo &) const = default;
};

// What a listener on `local` announces: nothing on a loopback address.
std::optional<ServiceInfo> announcement_for(const PeerAddr &local, std::string_view layout_name,
                                            std::string_view host_name);

// ---- packets -----------------------------------------------------------------

namespace dns {
inline constexpr std::uint16_t A = 1, PTR = 12, TXT = 16, AAAA = 28, SRV = 33, ANY = 255;

struct Record {
    std::string name; // with the final "."
    std::uint16_t type = 0;
    bool cache_flush = false;
    std::uint32_t ttl = 0;
    // By type: PTR and SRV the target name; SRV also the port; TXT its
    // strings; A and AAAA the address bytes.
    std::string target;
    std::uint16_t port = 0;
    std::vector<std::string> strings;
    std::vector<std::uint8_t> address;
    bool operator==(const Record &) const = default;
};
struct Question {
    std::string name;
    std::uint16_t type = 0;
    bool operator==(const Question &) const = default;
};
struct Packet {
    std::uint16_t id = 0;
    bool response = false;
    std::vector<Question> questions;
    std::vector<Record> answers;
};

// A response packet of the service's records for these addresses.
std::vector<std::uint8_t> encode_response(const ServiceInfo &s, const std::vector<PeerAddr> &addresses,
                                          bool goodbye);
// A query packet (for tests and for probing).
std::vector<std::uint8_t> encode_query(const std::vector<Question> &questions);
[[nodiscard]] Result<Packet> decode(const std::vector<std::uint8_t> &bytes);
} // namespace dns

// The response to a received packet: the service's records when it is a
// query that asks for the service type, the instance or the host; none
// otherwise (responses, other names, packets that do not decode).
std::optional<std::vector<std::uint8_t>> answer_query(const ServiceInfo &s,
                                                      const std::vector<PeerAddr> &addresses,
                                                      const std::vector<std::uint8_t> &packet);

// The responder on the network: announces at once and again a second
// later, answers queries until withdrawn.
class MdnsResponder {
public:
    [[nodiscard]] static Result<std::unique_ptr<MdnsResponder>> start(ServiceInfo info);
    ~MdnsResponder();
    // Sends the goodbye and stops; later calls do nothing.
    void withdraw();

private:
    MdnsResponder(ServiceInfo info, int fd);
    void run();

    ServiceInfo info_;
    int fd_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The non-loopback addresses of the machine's interfaces.
std::vector<PeerAddr> interface_addresses();

} // namespace cv::server
