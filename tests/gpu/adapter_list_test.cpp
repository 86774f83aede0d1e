/*
 * Checks how adapters from a scripted source become the adapter list: which are skipped, how
 * indices, memory figures, support reasons, display names and UTF-8 names are formed, and the JSON
 * shape. Each case builds an AdapterSource with scripted_source and passes it to
 * enumerate_gpu_adapters, then inspects the resulting GpuAdapter records. The last two tests leave
 * the source out and check the processor adapter that enumeration falls back on, and how its
 * identity is read from cpuinfo text.
 */
#include <gtest/gtest.h>

#include "gpu/device/cpu_adapter.hpp"
#include "gpu/gpu_adapter.hpp"
#include "gpu/scripted_adapters.hpp"
#include "support/json_write.hpp"

namespace veko {
namespace {

using gpu_device::DeviceFeatures;
using gpu_device::PlatformError;
using gpu_device::VideoMemory;
using testing::described;
using testing::scripted_source;
using testing::ScriptedAdapter;

constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr uint32_t kSoftware = gpu_device::kSoftwareAdapterFlag;
constexpr uint32_t kRemote = gpu_device::kRemoteAdapterFlag;

// Collects each adapter's index, which is its position in the source, not its position in the
// filtered list.
std::vector<uint32_t> indices_of(const std::vector<GpuAdapter>& list) {
    std::vector<uint32_t> indices;
    for (const auto& adapter : list) indices.push_back(adapter.index);
    return indices;
}

// Software and remote adapters are dropped, and a LUID already seen hides every later adapter that
// repeats it, even when the earlier holder was itself dropped.
TEST(AdapterList, SkipsSoftwareRemoteAndRepeatedLuids) {
    struct Case {
        const char* what;
        std::vector<ScriptedAdapter> adapters;
        std::vector<uint32_t> indices;
    };
    const Case cases[] = {
        {"hardware then software", {{described(u"A", 1)}, {described(u"W", 2, kSoftware)}}, {0}},
        {"software then hardware", {{described(u"W", 2, kSoftware)}, {described(u"A", 1)}}, {1}},
        {"remote", {{described(u"R", 3, kRemote)}, {described(u"A", 1)}}, {1}},
        {"same LUID twice", {{described(u"A", 1)}, {described(u"B", 1)}, {described(u"C", 2)}}, {0, 2}},
        {"a skipped adapter claims its LUID", {{described(u"W", 5, kSoftware)}, {described(u"A", 5)}}, {}},
        {"no adapter", {}, {}},
    };
    for (const auto& c : cases) {
        // The list is rebuilt per case from a fresh source, so no LUID state carries over between
        // cases.
        const auto list = enumerate_gpu_adapters(scripted_source(c.adapters));
        ASSERT_TRUE(list.ok()) << c.what;
        EXPECT_EQ(indices_of(list.value()), c.indices) << c.what;
    }
    // Device number 0 names the skipped software adapter: nothing is selected.
    auto list = enumerate_gpu_adapters(scripted_source({{described(u"W", 2, kSoftware)}, {described(u"A", 1)}}));
    // select_adapter looks up by source index; here only index 1 survives, so index 0 yields
    // nothing rather than falling back to the first listed adapter.
    EXPECT_FALSE(select_adapter(list.value(), 0).has_value());
    EXPECT_EQ(select_adapter(list.value(), 1)->name, "A");
}

// A failing factory and a failing description both fail the whole enumeration rather than skipping
// one adapter.
TEST(AdapterList, EnumerationFailures) {
    const PlatformError no_factory{0x887A0004u, "The specified device interface is not supported.\r\n"};
    auto list = enumerate_gpu_adapters(scripted_source({{described(u"A", 1)}}, no_factory));
    ASSERT_FALSE(list.ok());
    // Trailing CR and LF are trimmed from the platform message and the code is appended as eight
    // upper-case hex digits in parentheses.
    EXPECT_EQ(list.error(), "The specified device interface is not supported. (0x887A0004)");

    // Adapter 0 describes fine but adapter 1 fails, and the error still wins over the partial
    // list; an empty message leaves only the code.
    list = enumerate_gpu_adapters(scripted_source({{described(u"A", 1)}, {PlatformError{0x80004005u, ""}}}));
    ASSERT_FALSE(list.ok());
    EXPECT_EQ(list.error(), "0x80004005");
}

// Budget is taken as is, and available is budget minus usage clamped at zero: 8 GiB minus 3 GiB
// gives 5 GiB, while 4 minus 5 gives 0, not a wrapped value. No memory report gives zeros for
// both.
TEST(AdapterList, MemoryFigures) {
    struct Case {
        std::optional<VideoMemory> memory;
        uint64_t budget;
        uint64_t available;
    };
    const Case cases[] = {
        {VideoMemory{8 * kGiB, 3 * kGiB}, 8 * kGiB, 5 * kGiB},
        {VideoMemory{4 * kGiB, 4 * kGiB}, 4 * kGiB, 0},
        {VideoMemory{4 * kGiB, 5 * kGiB}, 4 * kGiB, 0},
        {std::nullopt, 0, 0},
    };
    for (const auto& c : cases) {
        const auto list = enumerate_gpu_adapters(scripted_source({{described(u"A", 1, 0, 6 * kGiB), c.memory}}));
        ASSERT_EQ(list.value().size(), 1u);
        EXPECT_EQ(list.value()[0].budgetBytes, c.budget);
        EXPECT_EQ(list.value()[0].availableBytes, c.available);
        // Dedicated bytes come from the description, so they stay at 6 GiB whatever the memory
        // report says.
        EXPECT_EQ(list.value()[0].dedicatedBytes, 6 * kGiB);
    }
}

// The first DeviceFeatures field must be at least 11 and the second at least 0x65; a missing value
// fails like a low one. When both fail, as in {0, nullopt}, the Shader Model reason is reported,
// so that check comes first.
TEST(AdapterList, SupportReasons) {
    struct Case {
        gpu_device::Outcome<DeviceFeatures> device;
        const char* reason;
    };
    const Case cases[] = {
        {DeviceFeatures{11, 0x65}, ""},
        {DeviceFeatures{12, 0x66}, ""},
        {DeviceFeatures{10, 0x65}, "需要 DXR Tier 1.1"},
        {DeviceFeatures{std::nullopt, 0x65}, "需要 DXR Tier 1.1"},
        {DeviceFeatures{11, 0x64}, "需要 Shader Model 6.5"},
        {DeviceFeatures{0, std::nullopt}, "需要 Shader Model 6.5"},
        {PlatformError{0x887A0004u, "Not supported.\n"}, "D3D12: Not supported. (0x887A0004)"},
    };
    for (const auto& c : cases) {
        ScriptedAdapter adapter{described(u"A", 1)};
        adapter.device = c.device;
        const auto list = enumerate_gpu_adapters(scripted_source({adapter}));
        ASSERT_EQ(list.value().size(), 1u);
        EXPECT_EQ(list.value()[0].reason, c.reason);
        // supported is exactly the emptiness of reason; a device-creation error becomes a
        // D3D12-prefixed reason instead of failing enumeration.
        EXPECT_EQ(list.value()[0].supported, std::string(c.reason).empty());
    }
}

// Sizes print with one decimal, ties going to the even digit: 256 MiB is 0.25 GiB and shows as
// 0.2, 768 MiB is 0.75 and shows as 0.8. A name shared by several adapters gets a GPU suffix
// numbered by occurrence, while a unique name gets none.
TEST(AdapterList, DisplayNames) {
    const auto list = enumerate_gpu_adapters(scripted_source({
        {described(u"N", 1, 0, 8 * kGiB)},
        {described(u"M", 2, 0, 8 * kGiB)},
        {described(u"N", 3, 0, 8 * kGiB)},
        {described(u"Q", 4, 0, 256u << 20)},
        {described(u"R", 5, 0, 768u << 20)},
        {described(u"S", 6, 0, 0)},
    }));
    std::vector<std::string> names;
    for (const auto& adapter : list.value()) names.push_back(adapter.displayName);
    EXPECT_EQ(names, (std::vector<std::string>{"N · 8.0 GiB · GPU 1", "M · 8.0 GiB", "N · 8.0 GiB · GPU 2",
                                               "Q · 0.2 GiB", "R · 0.8 GiB", "S · 0.0 GiB"}));
    // The suffix lives only in displayName; name keeps the bare description.
    EXPECT_EQ(list.value()[0].name, "N");
}

// Description units stop at the first NUL, convert from UTF-16 to UTF-8, turn an unpaired
// surrogate of either kind into U+FFFD, and 130 units of ASCII are cut to 128 bytes.
TEST(AdapterList, NamesFromDescriptionUnits) {
    struct Case {
        std::u16string units;
        std::string name;
    };
    const Case cases[] = {
        {std::u16string(u"GPU\0junk", 8), "GPU"},
        {u"\u00e9\u4e2d", "\xc3\xa9\xe4\xb8\xad"},
        {u"\U0001F600", "\xf0\x9f\x98\x80"},
        {std::u16string(1, char16_t(0xD800)) + u"x", "\xef\xbf\xbdx"},
        {u"x" + std::u16string(1, char16_t(0xDC00)), "x\xef\xbf\xbd"},
        {std::u16string(130, u'a'), std::string(128, 'a')},
    };
    for (const auto& c : cases) EXPECT_EQ(adapter_name(c.units), c.name);
}

// Keys come out in sorted order. The LUID is high and low parts as eight hex digits each, so a
// high part of -1 prints as ffffffff. Available is 4 GiB minus 1 GiB, 3221225472, and vendor 4318
// is the 0x10DE that described sets, in decimal.
TEST(AdapterList, JsonForm) {
    auto description = described(u"Card", 0xc1a2, 0, 8 * kGiB);
    description.luid_high = -1;
    auto list = enumerate_gpu_adapters(scripted_source({
        {description, VideoMemory{4 * kGiB, kGiB}},
        {described(u"Old", 7), std::nullopt, DeviceFeatures{10, 0x60}},
    }));
    EXPECT_EQ(json::to_compact(adapters_to_json(list.value())),
              "[{\"availableBytes\":3221225472,\"budgetBytes\":4294967296,\"dedicatedBytes\":8589934592,"
              "\"displayName\":\"Card · 8.0 GiB\",\"index\":0,\"luid\":\"ffffffff:0000c1a2\",\"name\":\"Card\","
              "\"reason\":\"\",\"supported\":true,\"vendor\":4318},"
              "{\"availableBytes\":0,\"budgetBytes\":0,\"dedicatedBytes\":0,\"displayName\":\"Old · 0.0 GiB\","
              "\"index\":1,\"luid\":\"00000000:00000007\",\"name\":\"Old\",\"reason\":\"需要 Shader Model 6.5\","
              "\"supported\":false,\"vendor\":4318}]");
    // An empty list still serialises as an array.
    EXPECT_EQ(json::to_compact(adapters_to_json({})), "[]");
}

// The first model name line wins, trailing blanks and CR are dropped, and either a tab or a space
// may precede the colon. Without a model name the name falls back to CPU with vendor 0.
TEST(ProcessorAdapter, IdentityFromCpuinfo) {
    struct Case {
        const char* cpuinfo;
        const char* name;
        uint32_t vendor;
    };
    const Case cases[] = {
        {"processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Xeon(R) CPU  \nmodel name\t: other\n",
         "Intel(R) Xeon(R) CPU", 0x8086},
        {"vendor_id : AuthenticAMD\r\nmodel name : AMD EPYC 7B13\r\n", "AMD EPYC 7B13", 0x1022},
        {"CPU implementer\t: 0x41\n", "CPU", 0},
        {"", "CPU", 0},
    };
    for (const auto& c : cases) {
        const auto identity = gpu_device::parse_cpu_identity(c.cpuinfo);
        EXPECT_EQ(identity.model_name, c.name);
        EXPECT_EQ(identity.vendor, c.vendor);
    }
}

// Without a source the list holds exactly one adapter, the processor, always supported, with LUID
// 1 and a budget equal to its dedicated bytes.
TEST(ProcessorAdapter, IsTheOneSupportedAdapter) {
    const auto list = enumerate_gpu_adapters();
    ASSERT_TRUE(list.ok()) << list.error();
    ASSERT_EQ(list.value().size(), 1u);
    const auto& cpu = list.value()[0];
    EXPECT_EQ(cpu.index, 0u);
    EXPECT_TRUE(cpu.supported);
    EXPECT_EQ(cpu.reason, "");
    EXPECT_EQ(cpu.luid, "00000000:00000001");
    EXPECT_FALSE(cpu.name.empty());
    EXPECT_GT(cpu.dedicatedBytes, 0u);
    EXPECT_EQ(cpu.budgetBytes, cpu.dedicatedBytes);
    EXPECT_LE(cpu.availableBytes, cpu.budgetBytes);
    // A second enumeration yields the same LUID, so the identity is stable across calls.
    EXPECT_EQ(enumerate_gpu_adapters().value()[0].luid, cpu.luid);
}

}  // namespace
}  // namespace veko
