// Tables that hold every field type, for the tests of the outputs for other
// tools: a Visual FoxPro table, a dBase 7 table and a dBase IV table, each
// with awkward values, blanks and Nulls.
#pragma once

#include <cstdint>
#include <string>

#include "support/Process.h"

namespace ostrane::test {

// 2024-02-29 13:45:30 as the parts that binary date-times store.
inline constexpr std::uint32_t JulianDay = 2460370; // Visual FoxPro T
inline constexpr std::uint32_t Milliseconds = 49530000;
inline constexpr double DayFromYearOne = 738945; // dBase 7 @: 0001-01-01 is day 1

// dir/vfp.dbf and vfp.fpt: every type Visual FoxPro knows, its null flags
// and memo file: a record full of awkward values, one of blanks, zeros and
// Nulls, and a deleted one.  Texts in Windows-1252.
std::string VisualFoxProTable(const TempDir& dir);
// dir/dbase7.dbf: time stamps, doubles stored in sort order, big-endian
// autoincrements.
std::string DBase7Table(const TempDir& dir);
// dir/dbase4.dbf and dbase4.dbt: binary integers and doubles, a time of day,
// numbers too wide for the plain notation, memo texts and a picture; texts
// in no named code page.
std::string DBase4Table(const TempDir& dir);

} // namespace ostrane::test
