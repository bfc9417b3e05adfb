/*
 * Announces one service on the local network by multicast DNS and answers queries for it.
 * announcement_for builds the ServiceInfo, the dns functions turn it into packet bytes and read
 * packets back, and answer_query decodes a query and encodes the full record set when a question
 * matches. MdnsResponder owns the socket and a thread that multicasts the announcement, repeats it
 * once and answers queries. withdraw has to stop and join that thread before it sends the records
 * with a zero lifetime and closes the socket.
 */
#include "cv/server/mdns.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include <fmt/format.h>

#include "cv/base/utf8.hpp"

namespace cv::server {

namespace {

constexpr std::uint32_t kHostTtl = 120;    // s, A, AAAA and SRV
constexpr std::uint32_t kServiceTtl = 4500; // s, PTR and TXT
constexpr const char *kServicesName = "_services._dns-sd._udp.local.";

// DNS names match without regard to ASCII case. The casts are needed because std::tolower is
// undefined for negative char values. A trailing dot counts as a character, so both sides must
// have one or neither.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Builds a packet by appending to `bytes`, with numbers high byte first as DNS requires. Names are
// written in full and never compressed, so no record depends on the offset of another.
class Out {
public:
    std::vector<std::uint8_t> bytes;
    void u8(std::uint8_t v) { bytes.push_back(v); }
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v >> 8));
        u8(static_cast<std::uint8_t>(v));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v >> 16));
        u16(static_cast<std::uint16_t>(v));
    }
    // A name whose first label is `first` (which may hold dots and spaces)
    // followed by the dotted labels of `rest`.
    void name(std::string_view first, std::string_view rest) {
        if (!first.empty())
            label(first);
        while (!rest.empty()) {
            std::size_t dot = rest.find('.');
            std::string_view l = rest.substr(0, dot);
            // A trailing or doubled dot gives an empty label. It is skipped because a zero length
            // byte would end the name early: "a.local." is written as 1 'a' 5 'local' 0.
            if (!l.empty())
                label(l);
            if (dot == std::string_view::npos)
                break;
            rest.remove_prefix(dot + 1);
        }
        u8(0);
    }
    // A DNS label has at most 63 bytes, since the two top bits of its length byte mark a
    // compression pointer. Longer text is shortened, not refused.
    void label(std::string_view l) { counted(l, 63); }
    // A length byte and at most `max` bytes of `s` (at most 255), not
    // cutting a character.
    void counted(std::string_view s, std::size_t max) {
        s = s.substr(0, utf8::char_start(s, max));
        u8(static_cast<std::uint8_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    // Writes the record header; the caller fills the data and then `end`.
    std::size_t begin_record(std::string_view first, std::string_view rest, std::uint16_t type,
                             bool flush, std::uint32_t ttl) {
        name(first, rest);
        u16(type);
        // Class 1 is IN. In mDNS the top bit tells listeners to replace what they have cached for
        // this name and type instead of adding to it.
        u16(static_cast<std::uint16_t>(1 | (flush ? 0x8000 : 0)));
        u32(ttl);
        // Holds the place of the data length until end_record patches it. The returned offset is
        // that of the first data byte, so the length sits in the two bytes just before it.
        u16(0);
        return bytes.size();
    }
    // Has to run once the record's data is complete and before the next record begins. With 300
    // bytes of data the two length bytes become 0x01 and 0x2C.
    void end_record(std::size_t data_start) {
        std::size_t n = bytes.size() - data_start;
        bytes[data_start - 2] = static_cast<std::uint8_t>(n >> 8);
        bytes[data_start - 1] = static_cast<std::uint8_t>(n);
    }
};

// Reads a packet with a bounds check on each byte. A failed read gives zero and clears ok_ for
// good, so a caller can read several fields in a row and check ok() once afterwards. The reader
// keeps a reference, so the vector must outlive it.
class In {
public:
    explicit In(const std::vector<std::uint8_t> &b) : b_(b) {}
    bool ok() const { return ok_; }
    std::size_t pos = 0;
    std::uint8_t u8() {
        if (pos >= b_.size()) {
            ok_ = false;
            return 0;
        }
        return b_[pos++];
    }
    std::uint16_t u16() {
        // The high byte is read in a statement of its own because the order in which the two sides
        // of | are evaluated is not fixed.
        std::uint16_t hi = u8();
        return static_cast<std::uint16_t>((hi << 8) | u8());
    }
    std::uint32_t u32() {
        std::uint32_t hi = u16();
        return (hi << 16) | u16();
    }
    // A name, following compression pointers (at most 64 of them).
    std::string name() { return name_at(pos, true); }

private:
    // Walks the labels with its own position p and moves `at` only once: past the first pointer,
    // or past the closing zero if there was no pointer. The next field is therefore read from the
    // right place wherever the pointers led. On failure the part read so far is returned and ok_
    // is cleared.
    std::string name_at(std::size_t &at, bool advance) {
        std::string out;
        std::size_t p = at;
        bool jumped = false;
        // Only pointers count as hops. Plain labels move p forward and must run out at the
        // packet's end, but a pointer back to itself would loop forever without this limit.
        for (int hops = 0; hops < 64; ) {
            if (p >= b_.size()) {
                ok_ = false;
                return out;
            }
            std::uint8_t len = b_[p];
            if ((len & 0xC0) == 0xC0) {
                if (p + 1 >= b_.size()) {
                    ok_ = false;
                    return out;
                }
                // A pointer is a 14-bit offset from the start of the packet: 0xC1 0x05 gives (1 <<
                // 8) | 5 = 261.
                std::size_t target = static_cast<std::size_t>((len & 0x3F) << 8) | b_[p + 1];
                if (!jumped && advance)
                    at = p + 2;
                jumped = true;
                p = target;
                ++hops;
                continue;
            }
            if (len == 0) {
                if (!jumped && advance)
                    at = p + 1;
                // The root name has no labels; it is given as "." so that it ends in a dot like
                // the other names.
                if (out.empty())
                    out = ".";
                return out;
            }
            // Length bytes from 64 to 191 are neither a label nor a pointer and are refused, as is
            // a label that would reach past the packet.
            if (len > 63 || p + 1 + len > b_.size()) {
                ok_ = false;
                return out;
            }
            out.append(reinterpret_cast<const char *>(&b_[p + 1]), len);
            out.push_back('.');
            p += 1 + len;
        }
        ok_ = false;
        return out;
    }
    const std::vector<std::uint8_t> &b_;
    bool ok_ = true;
};

} // namespace

// Gives nothing for a loopback address without other_account. The port becomes part of the
// instance name only when it is not the default, which keeps two servers on one host apart.
std::optional<ServiceInfo> announcement_for(const PeerAddr &local, std::string_view layout_name,
                                            std::string_view host_name) {
    if (local.on_this_computer())
        return std::nullopt;
    ServiceInfo s;
    s.instance = "Corvane on " + std::string(host_name);
    if (local.port != kDefaultPort)
        s.instance += fmt::format(" ({})", local.port);
    std::string host;
    // Works byte by byte: "my pc.1" becomes "my-pc-1.local.", and a letter of two UTF-8 bytes
    // becomes two dashes. Dots have to go as well, or Out::name would split the host name into
    // several labels.
    for (char c : host_name)
        host.push_back(std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80 ? c : '-');
    s.host = host + ".local.";
    s.port = local.port;
    s.txt = {{"v", "1"}, {"layout", std::string(layout_name)}};
    return s;
}

namespace dns {

// Puts the whole record set into the answer section. With goodbye set each lifetime is zero, which
// tells listeners to drop the records; names and data stay the same so that they match what was
// announced.
std::vector<std::uint8_t> encode_response(const ServiceInfo &s, const std::vector<PeerAddr> &addresses,
                                          bool goodbye) {
    Out o;
    o.u16(0);      // id
    o.u16(0x8400); // response, authoritative
    o.u16(0);
    // The four fixed records below plus one for each address, so two addresses give 6. Adding or
    // removing a record below means changing this count, since a reader relies on it.
    o.u16(static_cast<std::uint16_t>(4 + addresses.size()));
    o.u16(0);
    o.u16(0);
    auto ttl = [&](std::uint32_t t) { return goodbye ? 0u : t; };

    std::size_t d = o.begin_record("", kServicesName, PTR, false, ttl(kServiceTtl));
    o.name("", kServiceType);
    o.end_record(d);

    // PTR records are shared, as other hosts may publish under the same name, so the flush bit
    // stays off here. The SRV, TXT and address records belong to this host alone and set it.
    d = o.begin_record("", kServiceType, PTR, false, ttl(kServiceTtl));
    // The instance goes in as the first label, not as dotted text, so its spaces and any dots stay
    // inside one label.
    o.name(s.instance, kServiceType);
    o.end_record(d);

    d = o.begin_record(s.instance, kServiceType, SRV, true, ttl(kHostTtl));
    o.u16(0); // priority
    o.u16(0); // weight
    o.u16(s.port);
    o.name("", s.host);
    o.end_record(d);

    d = o.begin_record(s.instance, kServiceType, TXT, true, ttl(kServiceTtl));
    // Each entry is a length byte and its text, so {"v", "1"} is written as 3 'v' '=' '1'.
    for (const auto &[k, v] : s.txt) {
        o.counted(k + "=" + v, 255);
    }
    o.end_record(d);

    for (const PeerAddr &a : addresses) {
        d = o.begin_record("", s.host, a.v6 ? AAAA : A, true, ttl(kHostTtl));
        // An IPv4 address fills only the first 4 of the 16 bytes, and the data length tells the
        // reader which kind it got.
        o.bytes.insert(o.bytes.end(), a.bytes.begin(), a.bytes.begin() + (a.v6 ? 16 : 4));
        o.end_record(d);
    }
    return o.bytes;
}

std::vector<std::uint8_t> encode_query(const std::vector<Question> &questions) {
    Out o;
    o.u16(0);
    o.u16(0);
    o.u16(static_cast<std::uint16_t>(questions.size()));
    o.u16(0);
    o.u16(0);
    o.u16(0);
    for (const Question &q : questions) {
        o.name("", q.name);
        o.u16(q.type);
        // Class IN with the top bit clear, which in mDNS asks for the reply by multicast.
        o.u16(1);
    }
    return o.bytes;
}

// Reads the questions and all three record sections but keeps only the questions and answers.
// Authority and additional records are still walked, so damage there fails the whole packet.
Result<Packet> decode(const std::vector<std::uint8_t> &bytes) {
    In in(bytes);
    Packet p;
    p.id = in.u16();
    std::uint16_t flags = in.u16();
    p.response = (flags & 0x8000) != 0;
    std::uint16_t qd = in.u16(), an = in.u16(), ns = in.u16(), ar = in.u16();
    if (!in.ok())
        return fail("a DNS packet is at least 12 bytes");
    for (std::uint16_t i = 0; i < qd && in.ok(); ++i) {
        Question q;
        q.name = in.name();
        q.type = in.u16();
        in.u16();
        p.questions.push_back(std::move(q));
    }
    // Added in 32 bits because three counts of 65535 make 196605, which would wrap in 16.
    const std::uint32_t records = std::uint32_t{an} + ns + ar;
    for (std::uint32_t i = 0; i < records && in.ok(); ++i) {
        Record r;
        r.name = in.name();
        r.type = in.u16();
        std::uint16_t cls = in.u16();
        r.cache_flush = (cls & 0x8000) != 0;
        r.ttl = in.u32();
        std::uint16_t len = in.u16();
        std::size_t end = in.pos + len;
        if (!in.ok() || end > bytes.size())
            return fail(fmt::format("record {} of the DNS packet runs past its end", i + 1));
        // Names are read with the reader of the whole packet, not from a slice of the record,
        // because a compression pointer may lead to any earlier part of the packet.
        if (r.type == PTR) {
            r.target = in.name();
        } else if (r.type == SRV) {
            // Priority and weight are read only to get to the port.
            in.u16();
            in.u16();
            r.port = in.u16();
            r.target = in.name();
        } else if (r.type == TXT) {
            while (in.pos < end && in.ok()) {
                std::uint8_t n = in.u8();
                std::string s;
                for (std::uint8_t k = 0; k < n && in.ok(); ++k)
                    s.push_back(static_cast<char>(in.u8()));
                r.strings.push_back(std::move(s));
            }
        } else {
            r.address.assign(bytes.begin() + static_cast<std::ptrdiff_t>(in.pos),
                             bytes.begin() + static_cast<std::ptrdiff_t>(end));
        }
        // Carries on at the declared end whatever the branch above consumed, so leftover data
        // cannot shift the next record.
        in.pos = end;
        // The sections follow each other with the answers first, so the index alone tells an
        // answer from the rest.
        if (i < an)
            p.answers.push_back(std::move(r));
    }
    if (!in.ok())
        return fail("the DNS packet ends inside a record");
    return p;
}

} // namespace dns

// Gives nothing for a packet that does not decode, for a response, or when no question matches.
// Skipping responses keeps responders from replying to each other's announcements. The first
// matching question is enough, as the reply carries the full record set anyway.
std::optional<std::vector<std::uint8_t>> answer_query(const ServiceInfo &s, const std::vector<PeerAddr> &addresses,
                                                      const std::vector<std::uint8_t> &packet) {
    auto p = dns::decode(packet);
    if (!p.ok() || p->response)
        return std::nullopt;
    const std::string instance = s.instance + "." + kServiceType;
    for (const dns::Question &q : p->questions) {
        const bool any = q.type == dns::ANY;
        if (((q.type == dns::PTR || any) && (same_name(q.name, kServiceType) || same_name(q.name, kServicesName))) ||
            ((q.type == dns::SRV || q.type == dns::TXT || any) && same_name(q.name, instance)) ||
            ((q.type == dns::A || q.type == dns::AAAA || any) && same_name(q.name, s.host)))
            return dns::encode_response(s, addresses, false);
    }
    return std::nullopt;
}

// Lists the IPv4 and IPv6 addresses of interfaces that are up, loopback left out. If getifaddrs
// fails the list is empty and a packet built from it has no address records. The responder calls
// this for each packet it builds, so address changes are picked up.
std::vector<PeerAddr> interface_addresses() {
    std::vector<PeerAddr> out;
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0)
        return out;
    for (ifaddrs *i = list; i; i = i->ifa_next) {
        // An interface without an address has a null ifa_addr, so this test has to come before the
        // family is read.
        if (!i->ifa_addr || (i->ifa_flags & IFF_LOOPBACK) || !(i->ifa_flags & IFF_UP))
            continue;
        PeerAddr a;
        if (i->ifa_addr->sa_family == AF_INET) {
            std::memcpy(a.bytes.data(), &reinterpret_cast<sockaddr_in *>(i->ifa_addr)->sin_addr, 4);
        } else if (i->ifa_addr->sa_family == AF_INET6) {
            a.v6 = true;
            std::memcpy(a.bytes.data(), &reinterpret_cast<sockaddr_in6 *>(i->ifa_addr)->sin6_addr, 16);
        } else {
            continue;
        }
        out.push_back(a);
    }
    ::freeifaddrs(list);
    return out;
}

// ---- the responder on the network ------------------------------------------------------

namespace {

sockaddr_in group_addr() {
    sockaddr_in g{};
    g.sin_family = AF_INET;
    g.sin_port = htons(5353);
    g.sin_addr.s_addr = htonl(0xE00000FB); // 224.0.0.251
    return g;
}

void send_to_group(int fd, const std::vector<std::uint8_t> &bytes) {
    sockaddr_in g = group_addr();
    (void)::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&g), sizeof g);
}

} // namespace

Result<std::unique_ptr<MdnsResponder>> MdnsResponder::start(ServiceInfo info) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(fmt::format("{} (os error {})", std::strerror(errno), errno));
    // Both options have to be set before bind, so that other mDNS programs on this computer can
    // hold port 5353 too.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(5353);
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    ip_mreq m{};
    m.imr_multiaddr.s_addr = htonl(0xE00000FB);
    m.imr_interface.s_addr = htonl(INADDR_ANY);
    // mDNS packets are sent with an IP TTL of 255.
    std::uint8_t ttl = 255;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&any), sizeof any) != 0 ||
        ::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0 ||
        ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0) {
        // Saved first, because close may change errno.
        int err = errno;
        ::close(fd);
        return fail(fmt::format("{} (os error {})", std::strerror(err), err));
    }
    std::unique_ptr<MdnsResponder> r(new MdnsResponder(std::move(info), fd));
    // Started last, when the socket is ready and the object complete. The raw pointer stays valid
    // when the unique_ptr is moved, and the destructor joins the thread before the object goes
    // away.
    r->thread_ = std::thread([p = r.get()] { p->run(); });
    return r;
}

MdnsResponder::MdnsResponder(ServiceInfo info, int fd) : info_(std::move(info)), fd_(fd) {}

MdnsResponder::~MdnsResponder() { withdraw(); }

// Announces at once, then answers queries until stop_ is set, with one repeat of the announcement
// after about a second in case the first was lost.
void MdnsResponder::run() {
    pthread_setname_np(pthread_self(), "cv-mdns");
    using namespace std::chrono;
    send_to_group(fd_, dns::encode_response(info_, interface_addresses(), false));
    auto second = steady_clock::now() + seconds(1);
    bool repeated = false;
    std::vector<std::uint8_t> buf(9000);
    while (!stop_.load()) {
        pollfd p{fd_, POLLIN, 0};
        // The limit of 200 ms lets the loop notice stop_ and the due repeat when no packet
        // arrives; withdraw waits for about that long at most when the thread is idle.
        if (::poll(&p, 1, 200) == 1) {
            ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
            if (n > 0) {
                std::vector<std::uint8_t> packet(buf.begin(), buf.begin() + n);
                if (auto answer = answer_query(info_, interface_addresses(), packet))
                    send_to_group(fd_, *answer);
            }
        }
        if (!repeated && steady_clock::now() >= second) {
            send_to_group(fd_, dns::encode_response(info_, interface_addresses(), false));
            repeated = true;
        }
    }
}

void MdnsResponder::withdraw() {
    // fd_ also marks whether the responder is still up. After the first call it is -1, so a second
    // one, such as the destructor's, does nothing.
    if (fd_ < 0)
        return;
    stop_.store(true);
    // The join has to come before the goodbye: a thread still running could announce the service
    // again after it, or use the descriptor once it is closed.
    if (thread_.joinable())
        thread_.join();
    send_to_group(fd_, dns::encode_response(info_, interface_addresses(), true));
    ::close(fd_);
    fd_ = -1;
}

} // namespace cv::server
