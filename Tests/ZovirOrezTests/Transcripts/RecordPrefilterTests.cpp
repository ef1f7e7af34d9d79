#include "ZovirOrez/Transcripts/JSONLTailer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

// The address sanitizer's allocation hooks (its allocator_interface.h, which GCC does not install). Weak,
// since only a binary linked with the sanitizer's runtime has them; the tests' own files are not
// instrumented, so the runtime, not the compiler's flags, says whether they are there.
extern "C" [[gnu::weak]] int
__sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                          void (*free_hook)(const volatile void*));

namespace vidav {
namespace {

using Kind = JSONLTailer::QuickTypeKind;

struct PrefilterCase {
    std::string line;
    Kind kind;
};

const std::vector<PrefilterCase>& prefilterCases() {
    static const std::vector<PrefilterCase> cases{
        {R"({"type"::)", Kind::noMarker}, // 9 bytes
        {R"({"type":"u)", Kind::noMarker},
        {R"({"type":"user"})", Kind::user},
        {R"({"type":"user_message"})", Kind::noMarker},
        {R"({"type":"USER_INPUT"})", Kind::user},
        {R"({"type":"PLANNER_RESPONSE"})", Kind::assistant},
        {R"({"message":{"type":"message","content":[{"type":"text"}]},"type":"assistant"})", Kind::assistant},
        {R"({"payload":{"type":"user"},"type":"assistant"})", Kind::user},
        {R"({"type":"text","x":{"type":"assistant"}})", Kind::assistant},
        {R"({"type":"attachment","attachment":{}})", Kind::attachment},
        {R"({"type":"assistan","more":{"type":"queue-operation"}})", Kind::queueOperation},
        {R"({"type":"event_msg","payload":{"type":"task_started"}})", Kind::codexContext},
        {R"({"type":"turn_context","payload":{}})", Kind::codexContext},
        {R"({"type":"response_item","payload":{"type":"function_call","name":"exec_command"}})",
         Kind::noMarker},
        {R"({"type":"response_item","payload":{"type":"message","role":"assistant"}})", Kind::noMarker},
        {R"({"type":"response_item","payload":{"name":"request_user_input"}})", Kind::codexInteraction},
        {R"({"type":"response_item","payload":{"output":"{\"answers\":{}}"}})", Kind::codexInteraction},
        {R"({"type":"response_item","payload":{"output":{"answers":{}}}})", Kind::noMarker},
        {R"({"type":"response_item","payload":{"name":"request_permissions","x":1}})",
         Kind::codexInteraction},
        {R"({"type":"response_item","payload":{"name": "request_permissions","x":1}})", Kind::noMarker},
        {R"j({"type":"response_item","payload":{"input":"tools.request_permissions({})"}})j",
         Kind::codexInteraction},
        {R"({"role":"user","message":{"content":[]}})", Kind::cursorRole},
        {R"({"role":"assistant","message":{}})", Kind::cursorRole},
        {R"({ "role":"user","message":{"content":[]}})", Kind::noMarker},
        {R"({"role":"system","message":{}})", Kind::noMarker},
        {R"({"message":{},"role":"user"})", Kind::noMarker},
    };
    return cases;
}

TEST(RecordPrefilterTest, VerdictsByTheFirstDecidingTypeValue) {
    for (const PrefilterCase& c : prefilterCases())
        EXPECT_EQ(JSONLTailer::quickTypeProbe(c.line), c.kind) << c.line;
}

TEST(RecordPrefilterTest, MarkersAreFoundAtEveryPlaceOfALongLine) {
    // The markers are searched sixteen places at a time: each verdict at every offset from the line's start
    // and up to its very end, among the quotes and colons of JSON text.
    const std::string filler = R"("k":"v","t":1,"type_":"x",)";
    for (std::size_t before = 0; before < 48; ++before) {
        for (std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{33}}) {
            const auto padded = [&](std::string_view middle) {
                std::string line = "{";
                while (line.size() < before + 1)
                    line += filler[line.size() % filler.size()];
                line += middle;
                for (std::size_t i = 0; i < after; ++i)
                    line += filler[i % filler.size()];
                return line;
            };
            SCOPED_TRACE(::testing::Message() << before << " before, " << after << " after");
            EXPECT_EQ(JSONLTailer::quickTypeProbe(padded(R"("type":"assistant")")), Kind::assistant);
            EXPECT_EQ(JSONLTailer::quickTypeProbe(padded(R"("type":"text","type":"user")")), Kind::user);
            EXPECT_EQ(
                JSONLTailer::quickTypeProbe(padded(R"("type":"response_item","x":"request_user_input")")),
                Kind::codexInteraction);
            EXPECT_EQ(JSONLTailer::quickTypeProbe(padded(R"("type";"assistant")")), Kind::noMarker);
            EXPECT_EQ(JSONLTailer::quickTypeProbe(padded(R"("typo":"assistant")")), Kind::noMarker);
        }
    }
}

TEST(RecordPrefilterTest, PermissionCallsOnlyWithoutBlanks) {
    const auto contains = [](std::string_view bytes) {
        return JSONLTailer::containsPermissionCall(bytes.data(), bytes.size());
    };
    EXPECT_TRUE(contains(R"("name":"request_permissions",)"));
    EXPECT_TRUE(contains("x request_permissions({})"));
    EXPECT_FALSE(contains(R"("name": "request_permissions",)"));
    EXPECT_FALSE(contains(R"("name":"request_permissions)"));
    EXPECT_FALSE(contains("request_permissions"));
    EXPECT_FALSE(contains("a request_permissions b"));
    EXPECT_TRUE(JSONLTailer::containsMarker("abc", 3, "bc"));
    EXPECT_FALSE(JSONLTailer::containsMarker("abc", 2, "bc"));
}

// Only this thread's allocations count: the test main's listener may allocate meanwhile.
thread_local bool prefilterCounting = false;
std::atomic<long> prefilterAllocations{0};
void countPrefilterAllocation(const volatile void*, std::size_t) {
    if (prefilterCounting)
        prefilterAllocations.fetch_add(1, std::memory_order_relaxed);
}
void ignorePrefilterFree(const volatile void*) {}

TEST(RecordPrefilterTest, AllocatesNothing) {
    if (__sanitizer_install_malloc_and_free_hooks == nullptr)
        GTEST_SKIP() << "counting allocations needs the address sanitizer's hooks";
    const auto& cases = prefilterCases();
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks(countPrefilterAllocation, ignorePrefilterFree) != 0;
    ASSERT_TRUE(installed);
    const long before = prefilterAllocations.load();
    int verdicts = 0;
    prefilterCounting = true;
    for (const PrefilterCase& c : cases)
        verdicts += static_cast<int>(JSONLTailer::quickTypeProbe(c.line));
    prefilterCounting = false;
    const long after = prefilterAllocations.load();
    std::string probe = "x"; // the hook sees an allocation when asked to
    prefilterCounting = true;
    probe.resize(4096);
    prefilterCounting = false;
    EXPECT_GT(prefilterAllocations.load(), after);
    EXPECT_EQ(after - before, 0);
    EXPECT_GT(verdicts, 0);
}

} // namespace
} // namespace vidav
