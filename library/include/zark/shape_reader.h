#pragma once

// LoadShape: reads one shape file into a new model.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "zark/shape_model.h"

namespace vemu {

// Reads the shape file at `FileName` and returns the first object of a new
// model, owned by the caller (release it with FreeShape), or null.
//
// Null with zarkSource().ZarkMessage empty: the file holds no "obj" at all.
// Null with a message: unknown format ("<n>行において未知の形式の形状ファイルです。"),
// grammar ("形状データの文法が<n>行において変です。", for "atr" or "prim"
// before the first "obj"), or exhausted memory ("<n>行目でメモリーが枯渇しました。"),
// n being the line of the offending token.
// Throws ConversionError, OverflowError or InOutError for a bad number or an
// unreadable file; the first two carry the line of the offending token
// (ZarkError::lineNumber). On every failure the partial model has been released and
// the file closed before the function returns or throws.
// Throws ReaderBusyError if called while another load is under way.
//
// A large file is read on two threads when the process may use two cores
// within `coresShare` (see coresWithin; 0: no share); the model, messages
// and line numbers are those of a load on one.
[[nodiscard]] TZARK_Object* LoadShape(const std::string& FileName, unsigned coresShare = 0);

// The same on bytes in memory (tests, fuzzers); messages count its lines.
[[nodiscard]] TZARK_Object* loadShapeFromBytes(std::string_view bytes);

// True while a load is under way.
bool isLoadInProgress() noexcept;

// The message texts, n being the line number.
std::string unknownFormatMessage(std::int32_t line);
std::string grammarMessage(std::int32_t line);
std::string outOfMemoryMessage(std::int32_t line);

namespace detail {

// Marks a load as under way or not, so tests can see a second load refused.
void setLoadInProgress(bool busy) noexcept;

// The loads to come read on two threads, whatever their size and the cores
// at hand, with the second thread starting at byte `at` of the input: at
// the first word "prim" from there on, or (`exact`) at `at` itself,
// wherever that is. 0: as the load decides on its own.
void setSplitLoadForTesting(std::uint64_t at, bool exact = false) noexcept;

// Whether a large load may use a second thread when the process may use
// two cores (on unless the build turned it off).
void setSplitLoad(bool enabled) noexcept;
bool splitLoadEnabled() noexcept;

// How many loads so far joined a second thread's part on (for tests).
std::size_t joinedSplitLoads() noexcept;

}  // namespace detail
}  // namespace vemu
