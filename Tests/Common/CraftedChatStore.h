// Chat store values built to cost a reader the most for their bytes, made here rather than kept as files
// of megabytes: the tests and the benchmarks read the same ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vidav::testing::crafted {

/// The id of the conversation of hubTranscriptOfOneMessage.
inline constexpr std::string_view hubConversation = "c2000000-0000-4000-8000-000000000001";

/// A persisted client as V8 serializes it ("\xFF\x0F" first, no record version) with one "hub_transcript"
/// query whose messages are `references` references to one assistant message of `members` members: all
/// but its last three of the key "a", then "sender", "index" and "created_at" (2026-12-01T11:59:00Z).
/// About five bytes a member and two a reference, so each member lookup of each reference walks
/// the whole object unless the reader knows better.
/// With `distinct`, `references` messages of their own instead, each of `members` members ("text" of ten
/// letters for each "a"): a real transcript of about the same size.
inline std::string hubTranscriptOfOneMessage(std::size_t references, std::size_t members,
                                             bool distinct = false) {
    std::string bytes = "\xFF\x0F";
    const auto varint = [&](std::uint64_t value) {
        while (value >= 0x80) {
            bytes += static_cast<char>((value & 0x7F) | 0x80);
            value >>= 7;
        }
        bytes += static_cast<char>(value);
    };
    const auto text = [&](std::string_view t) {
        bytes += '"';
        varint(t.size());
        bytes += t;
    };
    const auto integer = [&](std::int64_t value) {
        bytes += 'I';
        varint(static_cast<std::uint64_t>(value) << 1);
    };
    const auto endObject = [&](std::size_t count) {
        bytes += '{';
        varint(count);
    };
    const auto array = [&](std::size_t count) {
        bytes += 'A';
        varint(count);
    };
    const auto endArray = [&](std::size_t count) {
        bytes += '$';
        varint(0);
        varint(count);
    };
    // Objects and arrays are numbered as they begin: the client 0, its state 1, the queries 2, the query
    // 3, its key 4, the key's object 5, the query's state 6, its data 7, the messages 8, the message 9.
    constexpr std::uint64_t messageId = 9;
    bytes += 'o';
    text("buster");
    text("v1");
    text("clientState");
    bytes += 'o';
    text("queries");
    array(1);
    bytes += 'o';
    text("queryKey");
    array(3);
    text("hub_transcript");
    text("org");
    bytes += 'o';
    text("uuid");
    text(hubConversation);
    endObject(1);
    endArray(3);
    text("state");
    bytes += 'o';
    text("dataUpdatedAt");
    integer(1796126340000);
    text("data");
    bytes += 'o';
    text("v");
    integer(1);
    text("treeSize");
    integer(1);
    text("messages");
    array(references);
    const auto message = [&](std::int64_t index, std::size_t own) {
        bytes += 'o';
        for (std::size_t i = 0; i + 3 < own; ++i) {
            text(distinct ? "text" : "a");
            if (distinct)
                text("lorem ipsu");
            else
                integer(0);
        }
        text("sender");
        text("assistant");
        text("index");
        integer(index);
        text("created_at");
        text("2026-12-01T11:59:00Z");
        endObject(own);
    };
    if (distinct) {
        for (std::size_t i = 0; i < references; ++i)
            message(static_cast<std::int64_t>(i), members);
    } else {
        message(1, members);
        for (std::size_t i = 1; i < references; ++i) {
            bytes += '^';
            varint(messageId);
        }
    }
    endArray(references);
    endObject(3);
    endObject(2);
    endObject(2);
    endArray(1);
    endObject(1);
    endObject(2);
    return bytes;
}

/// The size of the value fuzzing found: 65,000 references to a message of 240,000 members, 1.3 MB.
inline std::string fuzzedHubTranscript() {
    return hubTranscriptOfOneMessage(65000, 240000);
}

/// A real transcript of the fuzzed one's size: 13,000 messages of their own, each of its text twice, its
/// sender, index and time.
inline std::string realHubTranscriptOfFuzzedSize() {
    return hubTranscriptOfOneMessage(13000, 5, true);
}

} // namespace vidav::testing::crafted
