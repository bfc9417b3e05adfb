/*
 * Runs the demo driver twice with one seed, as separate processes, and compares hashes of what
 * they print, so state kept within one process cannot hide a difference. Another seed must give
 * another output.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include <openssl/evp.h>

namespace {

// What the driver prints for a seed, as a separate process.
std::string drive(int seed) {
    const std::string cmd = std::string(CV_DEMO_DRIVER) + " " + std::to_string(seed) + " 6000";
    FILE *p = popen(cmd.c_str(), "r");
    EXPECT_NE(p, nullptr);
    if (!p)
        return {};
    std::string out;
    std::array<char, 4096> buf{};
    std::size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
        out.append(buf.data(), n);
    // pclose waits for the driver to end; a status other than 0 fails the test even if output
    // arrived.
    EXPECT_EQ(pclose(p), 0) << cmd;
    return out;
}

std::string sha256(const std::string &data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
    unsigned int len = 0;
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), md.data(), &len, EVP_sha256(), nullptr), 1);
    std::string hex;
    for (unsigned int i = 0; i < len; ++i) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", md[i]);
        hex += b;
    }
    return hex;
}

TEST(DemoReplay, TwoProcessesOfOneSeedLogTheSameFaults) {
    const std::string a = drive(7), b = drive(7);
    // Two empty outputs would have equal hashes, so this has to come first.
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(sha256(a), sha256(b));
    EXPECT_NE(a.find(R"("kind":"ContactLost")"), std::string::npos) << "faults were injected";
    EXPECT_NE(a.find(R"("kind":"Sensor")"), std::string::npos);
    EXPECT_NE(sha256(drive(8)), sha256(a)) << "another seed, other faults";
}

} // namespace
