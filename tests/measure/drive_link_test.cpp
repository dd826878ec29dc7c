// Link rates and what they carry: USB by its speed and lanes, PCIe by its generation and width,
// and the SuperSpeed capability in a BOS descriptor.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "measure/drive/link_speed.h"

using namespace measure;

TEST(DriveLink, UsbRatesTheirTextsAndPayloads) {
    struct Row {
        double megabits;
        int lanes;
        const char* text;
        double payload;
    };
    const Row rows[] = {
        {1.5, 1, "1.5 Mbps", 1.5e6},
        {12, 1, "12 Mbps", 19 * 64 * 8 * 1000.0},     // 1.216 MB/s
        {480, 1, "480 Mbps", 13 * 512 * 8 * 8000.0},  // 53.2 MB/s
        {5000, 1, "5 Gbps", 4e9},
        {10000, 1, "10 Gbps", 10e9 * 128 / 132},
        {10000, 2, "10 Gbps (2 × 5)", 8e9},
        {20000, 2, "20 Gbps (2 × 10)", 20e9 * 128 / 132},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const Link link = usbLink(row.megabits, row.lanes);
        EXPECT_EQ(link.text, row.text);
        EXPECT_DOUBLE_EQ(link.bitsPerSecond, row.megabits * 1e6);
        EXPECT_DOUBLE_EQ(link.payloadBitsPerSecond, row.payload);
        EXPECT_FALSE(link.narrowed);
    }
}

TEST(DriveLink, PcieGenerationsWidthsAndNarrowing) {
    struct Row {
        double gigatransfers;
        int width;
        double maxGigatransfers;
        int maxWidth;
        const char* text;
        double payload;
        bool narrowed;
    };
    const Row rows[] = {
        {2.5, 1, 2.5, 1, "PCIe 1.0 ×1", 2e9, false},
        {8, 4, 8, 4, "PCIe 3.0 ×4", 32e9 * 128 / 130, false},
        {8, 2, 8, 4, "PCIe 3.0 ×2 / ×4", 16e9 * 128 / 130, true},
        {5, 4, 8, 4, "PCIe 2.0 ×4 / 3.0 ×4", 16e9, true},
        {16, 4, 16, 4, "PCIe 4.0 ×4", 64e9 * 128 / 130, false},
        {64, 1, 64, 1, "PCIe 6.0 ×1", 64e9 * 128 / 130, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const std::optional<Link> link = pcieLink(row.gigatransfers, row.width, row.maxGigatransfers, row.maxWidth);
        ASSERT_TRUE(link);
        EXPECT_EQ(link->text, row.text);
        EXPECT_DOUBLE_EQ(link->payloadBitsPerSecond, row.payload);
        EXPECT_EQ(link->narrowed, row.narrowed);
    }
    // A rate that is no generation's, and no lanes: no link to speak of.
    EXPECT_FALSE(pcieLink(3.3, 4, std::nullopt, std::nullopt));
    EXPECT_FALSE(pcieLink(8, 0, 8.0, 4));
}

TEST(DriveLink, SuperSpeedInBosDescriptors) {
    // BOS header (5 bytes), then device capabilities: 0x02 USB 2.0 extension (7 bytes),
    // 0x03 SuperSpeed USB (10 bytes).
    const std::string header("\x05\x0f\x16\x00\x02", 5);
    const std::string usb2Extension("\x07\x10\x02\x02\x00\x00\x00", 7);
    const std::string superSpeed("\x0a\x10\x03\x00\x0e\x00\x01\x0a\xff\x07", 10);
    EXPECT_TRUE(superSpeedInBos(header + usb2Extension + superSpeed));
    EXPECT_FALSE(superSpeedInBos(std::string("\x05\x0f\x0c\x00\x01", 5) + usb2Extension));
    // Cut short, or a capability of length 0: no endless walk, no capability.
    EXPECT_FALSE(superSpeedInBos(header + usb2Extension + superSpeed.substr(0, 2)));
    EXPECT_FALSE(superSpeedInBos(header + std::string("\x00\x10\x03", 3)));
    EXPECT_FALSE(superSpeedInBos(""));
}

TEST(DriveLink, SataMaximumFromIdentifyWord76) {
    const auto identify = [](const char* word76) {
        std::string words;
        for (int i = 0; i < 256; ++i)
            words += (i == 76 ? std::string(word76) : std::string("0000")) + ((i + 1) % 8 ? " " : "\n");
        return words;
    };
    EXPECT_EQ(sataMaxFromIdentify(identify("000e")), 6.0);
    EXPECT_EQ(sataMaxFromIdentify(identify("0006")), 3.0);
    EXPECT_EQ(sataMaxFromIdentify(identify("ffff")), std::nullopt);  // not reported
    EXPECT_EQ(sataMaxFromIdentify("0040 0000"), std::nullopt);
}
