/*
 * Turns a PCI function's link attributes into a rate, a payload rate and a label. The reader takes
 * the leading numbers from sysfs and hands them to the calculation, which maps the rate per lane
 * to a generation; coding and label both follow from that generation. Current speed and width are
 * required, while the maximum is optional.
 */
#include "measure/drive/link_speed.h"

#include <cmath>

#include "measure/drive/sysfs_tree.h"

namespace measure {
namespace {

// The generation by its rate per lane: 2.5 GT/s is PCIe 1.0, each next one doubles it.
std::optional<int> generationOf(double gigatransfers) {
    // The position gives the generation: 8 is at index 2, so 3. The tolerance absorbs rounding of
    // the decimal text and is far smaller than the gap between two rates.
    constexpr double kRates[] = {2.5, 5, 8, 16, 32, 64};
    for (int i = 0; i < 6; ++i)
        if (std::fabs(gigatransfers - kRates[i]) < 0.01) return i + 1;
    return std::nullopt;
}

// 8b/10b up to 5 GT/s, 128b/130b from 8 GT/s.
double codingOf(int generation) { return generation <= 2 ? 8.0 / 10 : 128.0 / 130; }

}  // namespace

std::optional<Link> pcieLink(double gigatransfers, int width, std::optional<double> maxGigatransfers,
                             std::optional<int> maxWidth) {
    const std::optional<int> generation = generationOf(gigatransfers);
    // A rate outside the table has no known coding or name, and a width of 0 means no lanes are in
    // use.
    if (!generation || width < 1) return std::nullopt;
    Link link;
    link.bitsPerSecond = gigatransfers * 1e9 * width;
    // 8 GT/s over 4 lanes is 32 Gb/s on the wire, and 32 * 128 / 130 ≈ 31.5 Gb/s of payload.
    link.payloadBitsPerSecond = link.bitsPerSecond * codingOf(*generation);
    link.text = "PCIe " + std::to_string(*generation) + ".0 ×" + std::to_string(width);
    const std::optional<int> maxGeneration = maxGigatransfers ? generationOf(*maxGigatransfers) : std::nullopt;
    // A maximum needs both its halves; with one missing, the link is given without any comparison.
    if (maxGeneration && maxWidth && *maxWidth >= 1) {
        link.maxBitsPerSecond = *maxGigatransfers * 1e9 * *maxWidth;
        const bool slower = *maxGeneration > *generation, narrower = *maxWidth > width;
        link.narrowed = slower || narrower;
        // A slower link shows the full maximum, "PCIe 3.0 ×4 / 4.0 ×4"; one that is merely
        // narrower shows just the lanes, "PCIe 3.0 ×2 / ×4".
        if (slower)
            link.text += " / " + std::to_string(*maxGeneration) + ".0 ×" + std::to_string(*maxWidth);
        else if (narrower)
            link.text += " / ×" + std::to_string(*maxWidth);
    }
    return link;
}

std::optional<Link> pcieLinkAt(const std::string& pciFunction) {
    // The text carries a unit, as in "8.0 GT/s PCIe"; the number in front is all that is used.
    const std::optional<double> speed = leadingNumber(attribute(pciFunction + "/current_link_speed"));
    const std::optional<double> width = leadingNumber(attribute(pciFunction + "/current_link_width"));
    if (!speed || !width) return std::nullopt;
    const std::optional<double> maxWidth = leadingNumber(attribute(pciFunction + "/max_link_width"));
    return pcieLink(*speed, int(*width), leadingNumber(attribute(pciFunction + "/max_link_speed")),
                    maxWidth ? std::optional<int>(int(*maxWidth)) : std::nullopt);
}

}  // namespace measure
