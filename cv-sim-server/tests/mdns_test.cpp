/*
 * Checks how a listening address, a layout name and a computer name become a service announcement,
 * and how that announcement travels as mDNS packets. The record built from the address is encoded
 * to bytes and decoded again, so the tests compare fields rather than raw packets. Queries take
 * the same path: an encoded question goes in, and either a response or nothing comes back. The
 * packet tests share one announcement on port 7251, whose instance name therefore ends in the
 * port.
 */
#include "cv/server/mdns.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "cv/server/transport.hpp"

namespace cv::server {
namespace {

// Loopback addresses yield no announcement, as no other machine could reach them. The instance
// name keeps the computer's name as given, while the host name turns underscores and spaces into
// hyphens. Port 7250 leaves the instance name bare; 7251 is appended in brackets.
TEST(Announcement, NamesByAddressAndPort) {
    EXPECT_FALSE(announcement_for(*PeerAddr::parse("127.0.0.1:7250"), "Station", "pc"));
    EXPECT_FALSE(announcement_for(*PeerAddr::parse("[::1]:7250"), "Station", "pc"));
    auto all = announcement_for(*PeerAddr::parse("0.0.0.0:7250"), "Station", "Work_PC");
    ASSERT_TRUE(all);
    EXPECT_EQ(all->instance, "Corvane on Work_PC");
    EXPECT_EQ(all->host, "Work-PC.local.");
    EXPECT_EQ(all->port, 7250);
    EXPECT_EQ(all->txt, (std::vector<std::pair<std::string, std::string>>{{"v", "1"}, {"layout", "Station"}}));
    auto other = announcement_for(*PeerAddr::parse("[::]:7251"), "Station", "this computer");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->instance, "Corvane on this computer (7251)");
    EXPECT_EQ(other->host, "this-computer.local.");
}

TEST(Announcement, HostNameFromTheEnvironmentFirst) {
    ::setenv("COMPUTERNAME", "DESK_7", 1);
    EXPECT_EQ(host_name(), "DESK_7");
    ::setenv("COMPUTERNAME", "", 1);
    // An empty variable counts as unset, so the name comes from elsewhere. It must hold no dot,
    // because it becomes a single label before ".local.".
    std::string h = host_name();
    EXPECT_FALSE(h.empty());
    EXPECT_EQ(h.find('.'), std::string::npos);
    ::unsetenv("COMPUTERNAME");
}

ServiceInfo service() {
    return *announcement_for(*PeerAddr::parse("0.0.0.0:7251"), "loop_with_siding", "pc");
}

TEST(MdnsPackets, AnnouncementDecodesBackAndGoodbyeHasNoLifetime) {
    // The port 0 here goes unused: the SRV record below carries 7251 from the service.
    std::vector<PeerAddr> addrs{*PeerAddr::parse("192.168.1.20:0"), *PeerAddr::parse("[fe80::1]:0")};
    auto bytes = dns::encode_response(service(), addrs, false);
    auto p = dns::decode(bytes);
    ASSERT_TRUE(p.ok()) << p.error();
    EXPECT_TRUE(p->response);
    // Four records describe the service, and each address adds one: 4 + 2 = 6.
    ASSERT_EQ(p->answers.size(), 6u);
    const std::string instance = "Corvane on pc (7251)._corvane._tcp.local.";
    EXPECT_EQ(p->answers[0].name, "_services._dns-sd._udp.local.");
    EXPECT_EQ(p->answers[0].target, "_corvane._tcp.local.");
    EXPECT_EQ(p->answers[1].name, "_corvane._tcp.local.");
    EXPECT_EQ(p->answers[1].target, instance);
    EXPECT_EQ(p->answers[2].type, dns::SRV);
    EXPECT_EQ(p->answers[2].port, 7251);
    EXPECT_EQ(p->answers[2].target, "pc.local.");
    EXPECT_EQ(p->answers[3].strings, (std::vector<std::string>{"v=1", "layout=loop_with_siding"}));
    EXPECT_EQ(p->answers[4].address, (std::vector<std::uint8_t>{192, 168, 1, 20}));
    EXPECT_EQ(p->answers[5].type, dns::AAAA);
    for (const dns::Record &r : p->answers)
        EXPECT_GT(r.ttl, 0u);
    // In mDNS a lifetime of zero tells listeners to drop the record, so a goodbye must carry it on
    // every answer.
    auto bye = dns::decode(dns::encode_response(service(), addrs, true));
    ASSERT_TRUE(bye.ok());
    for (const dns::Record &r : bye->answers)
        EXPECT_EQ(r.ttl, 0u);
}

TEST(MdnsPackets, LongNamesAreCutBetweenCharacters) {
    ServiceInfo s = service();
    // 60 bytes, "ü", then a second "ü" across the 63-byte limit of a label.
    s.instance = "Corvane on " + std::string(49, 'x') + "\u00FC\u00FC";
    // "layout=" and the 243 letters take 250 bytes; the first three-byte sign ends at 253 and the
    // second would end at 256, so it is dropped whole.
    s.txt = {{"layout", std::string(243, 'y') + "\u20AC\u20AC"}}; // the second "€" across 255
    auto p = dns::decode(dns::encode_response(s, {*PeerAddr::parse("10.0.0.2:0")}, false));
    ASSERT_TRUE(p.ok()) << p.error();
    EXPECT_EQ(p->answers[1].target,
              "Corvane on " + std::string(49, 'x') + "\u00FC._corvane._tcp.local.");
    EXPECT_EQ(p->answers[3].strings,
              (std::vector<std::string>{"layout=" + std::string(243, 'y') + "\u20AC"}));
}

TEST(MdnsPackets, AnswersOnlyQueriesForItsNames) {
    std::vector<PeerAddr> addrs{*PeerAddr::parse("10.0.0.2:0")};
    struct Case {
        dns::Question q;
        bool answered;
    };
    // Names match regardless of case, and the type must fit too: the host name answers A but not
    // SRV.
    const Case cases[] = {
        {{"_corvane._tcp.local.", dns::PTR}, true},
        {{"_CORVANE._tcp.local.", dns::ANY}, true},
        {{"Corvane on pc (7251)._corvane._tcp.local.", dns::SRV}, true},
        {{"pc.local.", dns::A}, true},
        {{"_http._tcp.local.", dns::PTR}, false},
        {{"pc.local.", dns::SRV}, false},
    };
    for (const Case &k : cases)
        EXPECT_EQ(answer_query(service(), addrs, dns::encode_query({k.q})).has_value(), k.answered) << k.q.name;
    // A response is never answered, nor bytes that are no packet.
    EXPECT_FALSE(answer_query(service(), addrs, dns::encode_response(service(), addrs, false)));
    // Three bytes are shorter than the 12-byte DNS header.
    EXPECT_FALSE(answer_query(service(), addrs, {1, 2, 3}));
    std::vector<std::uint8_t> loop = dns::encode_query({{"x.local.", dns::A}});
    // The question's name starts at offset 12, right after the header. 0xC0 marks a compression
    // pointer and the next byte its target, 12 again, so a decoder that kept following it would
    // never finish.
    loop[12] = 0xC0; // a name pointing at itself
    loop[13] = 12;
    EXPECT_FALSE(dns::decode(loop).ok());
}

} // namespace
} // namespace cv::server
