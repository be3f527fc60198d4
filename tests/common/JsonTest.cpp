/*
 * Tests the Safe wrapper around nlohmann json and the field-reading macro. sdump turns a value
 * into compact text, and sparse turns text into a value. When either fails, the result is empty
 * text or null, and exactly one Error record names the failing function. LAUNCHER_READ_JSON_FIELD
 * keeps a value that converts. It falls back to the default on a wrong type or null, which logs at
 * Debug, and on a missing key or non-object, which logs nothing. Each test counts records through
 * the handler RecordLogs installs.
 */
#include "LauncherCommon/Common/Json.h"

#include <gtest/gtest.h>

#include "RecordingLogHandler.h"

using launcher_common::Json::Safe;
using launcher_common::Json::json;

TEST(JsonTest, DumpsCompactUtf8)
{
    // Keys are given as "b" then "a" but dumped as "a" first, because json objects keep their keys
    // sorted. Multibyte UTF-8 text passes through as raw bytes, not escapes.
    const json value = {{"b", {1, {2, 3}, json::object({{"k", "v w"}})}}, {"a", "\xE6\x97\xA5"}};
    EXPECT_EQ(Safe(value).sdump(), "{\"a\":\"\xE6\x97\xA5\",\"b\":[1,[2,3],{\"k\":\"v w\"}]}");
}

TEST(JsonTest, DumpOfInvalidUtf8GivesEmptyTextAndOneErrorLine)
{
    auto records = test_support::RecordLogs();
    const json value = {{"name", "bad\xFF"}};
    // Index 3 is the byte after "bad" (b=0, a=1, d=2), the first that is not valid UTF-8.
    EXPECT_EQ(Safe(value).sdump(), "");
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ((*records)[0].level, LogLevel::Error);
    EXPECT_EQ((*records)[0].function, "launcher_common::Json::Safe::sdump");
    EXPECT_EQ((*records)[0].message,
              "Failed to dump json:[json.exception.type_error.316] invalid UTF-8 byte at index 3: 0xFF");
}

TEST(JsonTest, ParseFailuresGiveNullAndOneErrorLineEach)
{
    auto records = test_support::RecordLogs();
    // Empty text, an unclosed object and trailing text after a complete object all fail. The last
    // shows that the whole input must be one document.
    for (const char* text : {"", "{", "{} word"}) {
        EXPECT_TRUE(Safe::sparse(text).is_null()) << text;
    }
    ASSERT_EQ(records->size(), 3u);
    for (const auto& record : *records) {
        EXPECT_EQ(record.level, LogLevel::Error);
        EXPECT_EQ(record.function, "launcher_common::Json::Safe::sparse");
        EXPECT_EQ(record.message.rfind("Failed to parse json:[json.exception.parse_error.101]", 0), 0u)
            << record.message;
    }
}

TEST(JsonTest, ParsesWholeDocumentsAndTheNullLiteralSilently)
{
    auto records = test_support::RecordLogs();
    // Surrounding whitespace, CR and LF included, is accepted.
    EXPECT_EQ(Safe::sparse(" {\"a\":[1,2]} \r\n"), json({{"a", {1, 2}}}));
    // A null result alone is not a failure signal: the literal null parses silently.
    EXPECT_TRUE(Safe::sparse("null").is_null());
    EXPECT_TRUE(records->empty());
}

TEST(JsonTest, FieldReaderKeepsDefaultsAndReportsWrongTypes)
{
    auto records = test_support::RecordLogs();
    const json object = {{"Name", "zev"}, {"Count", "seven"}, {"Gone", nullptr}};
    std::string name = "x", gone = "x", missing = "x";
    int count = 5;
    LAUNCHER_READ_JSON_FIELD(object, "Name", name, std::string("dflt"));
    // count starts at 5 and ends at 1, so a wrong type overwrites the target with the default
    // rather than leaving it alone.
    LAUNCHER_READ_JSON_FIELD(object, "Count", count, 1);
    LAUNCHER_READ_JSON_FIELD(object, "Gone", gone, std::string("dflt"));
    // A missing key also gives the default, but without a record, so only Count and Gone are
    // logged.
    LAUNCHER_READ_JSON_FIELD(object, "Missing", missing, std::string("dflt"));
    EXPECT_EQ(name, "zev");
    EXPECT_EQ(count, 1);
    EXPECT_EQ(gone, "dflt");
    EXPECT_EQ(missing, "dflt");
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ((*records)[0].message,
              "Failed to convert value of [Count] from json to type, error:"
              "[json.exception.type_error.302] type must be number, but is string");
    EXPECT_EQ((*records)[1].message,
              "Failed to convert value of [Gone] from json to type, error:"
              "[json.exception.type_error.302] type must be string, but is null");
    // Conversion failures log at Debug, unlike the Error records of sdump and sparse.
    EXPECT_EQ((*records)[0].level, LogLevel::Debug);

    records->clear();
    // A non-object source gives the default and logs nothing.
    LAUNCHER_READ_JSON_FIELD(json::array({1}), "Name", name, std::string("dflt"));
    EXPECT_EQ(name, "dflt");
    EXPECT_TRUE(records->empty());
}
