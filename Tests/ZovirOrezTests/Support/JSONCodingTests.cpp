#include "ZovirOrez/Support/JSONCoding.h"
// The header only names JSON values: it must not cost every source that includes it the whole JSON library.
#ifdef INCLUDE_NLOHMANN_JSON_HPP_
#error "JSONCoding.h includes the full JSON header"
#endif

#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vidav {
namespace {

using namespace std::chrono;

TimePoint at(sys_days day, Duration sinceMidnight = {}) {
    return time_point_cast<Duration>(day) + sinceMidnight;
}

TEST(ISO8601, WritesUTCWithZAndOnlyTheFractionItNeeds) {
    const auto day = sys_days{2026y / December / 15};
    EXPECT_EQ(formatISO8601(at(day, hours{13} + minutes{20} + seconds{5})), "2026-12-15T13:20:05Z");
    EXPECT_EQ(formatISO8601(at(day, seconds{5} + milliseconds{250})), "2026-12-15T00:00:05.25Z");
    EXPECT_EQ(formatISO8601(at(day, nanoseconds{1})), "2026-12-15T00:00:00.000000001Z");
    // Before 1970 the date still counts forwards within its day.
    EXPECT_EQ(formatISO8601(at(sys_days{1969y / December / 31}, hours{23} + milliseconds{500})),
              "1969-12-31T23:00:00.5Z");
}

TEST(ISO8601, ReadsWhatItWritesAndOtherInternetDateTimes) {
    for (const TimePoint time :
         {at(sys_days{2026y / December / 15}, hours{13} + nanoseconds{123456789}),
          at(sys_days{2000y / February / 29}), at(sys_days{1969y / July / 20}, hours{20})}) {
        EXPECT_EQ(parseISO8601(formatISO8601(time)), time) << formatISO8601(time);
    }
    const auto noon = at(sys_days{2026y / January / 5}, hours{12});
    EXPECT_EQ(parseISO8601("2026-01-05T12:00:00Z"), noon);
    EXPECT_EQ(parseISO8601("2026-01-05T14:30:00+02:30"), noon);
    EXPECT_EQ(parseISO8601("2026-01-05T07:00:00-05:00"), noon);
    EXPECT_EQ(parseISO8601("2026-01-05t12:00:00.000z"), noon);
}

TEST(ISO8601, DatesBeyondWhatATimePointHoldsAreRefusedAndItsEndsRoundTrip) {
    // A stored file may name any four-digit year; one a time point cannot hold must not wrap around.
    for (const char* text : {"9999-12-31T23:59:59Z", "0000-01-01T00:00:00Z", "2262-04-12T00:00:00Z",
                             "1677-09-21T00:00:00Z", "2262-04-11T23:47:16.854775808Z"}) {
        EXPECT_EQ(parseISO8601(text), std::nullopt) << text;
    }
    for (const TimePoint end : {TimePoint::min(), TimePoint::max()})
        EXPECT_EQ(parseISO8601(formatISO8601(end)), end) << formatISO8601(end);
    EXPECT_EQ(formatISO8601(TimePoint::max()), "2262-04-11T23:47:16.854775807Z");
}

TEST(ISO8601, RefusesTextThatIsNoDateTime) {
    for (const char* text :
         {"", "2026-01-05", "2026-01-05T12:00:00", "2026-01-05 12:00:00Z", "2026-13-05T12:00:00Z",
          "2026-02-30T12:00:00Z", "2026-01-05T24:00:00Z", "2026-01-05T12:00:00.Z", "2026-01-05T12:00:00Zjunk",
          "2026-01-05T12:00:00+0200", "tomorrow"}) {
        EXPECT_EQ(parseISO8601(text), std::nullopt) << text;
    }
}

TEST(JSONCoding, FieldReadersTellMissingFromNullFromWrongType) {
    const JSONValue object =
        JSONValue::parse(R"({"s":"x","n":null,"i":3,"b":true,"d":"2026-01-05T12:00:00Z"})");
    EXPECT_EQ(requiredString(object, "s"), "x");
    EXPECT_FALSE(requiredString(object, "missing"));
    EXPECT_FALSE(requiredString(object, "n"));
    EXPECT_FALSE(requiredString(object, "i"));
    EXPECT_EQ(optionalString(object, "missing").value(), std::nullopt);
    EXPECT_EQ(optionalString(object, "n").value(), std::nullopt);
    EXPECT_FALSE(optionalString(object, "i"));
    EXPECT_EQ(requiredBool(object, "b"), true);
    EXPECT_FALSE(requiredBool(object, "i"));
    EXPECT_TRUE(requiredDate(object, "d"));
    EXPECT_FALSE(requiredDate(object, "s"));
    EXPECT_FALSE(optionalDate(object, "s"));
    EXPECT_EQ(optionalDate(object, "n").value(), std::nullopt);

    const auto error = requiredString(object, "missing").error();
    EXPECT_NE(error.message.find("\"missing\""), std::string::npos);
    // Reading keys of something that is no object fails instead of throwing.
    EXPECT_FALSE(requiredString(JSONValue::array(), "s"));
    EXPECT_FALSE(requireObject(JSONValue("text"), "a value"));
}

} // namespace
} // namespace vidav
