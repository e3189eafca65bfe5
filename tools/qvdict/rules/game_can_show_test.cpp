/*
 * Checks OneLineFaults against a table of texts, each with the faults expected of it, from none to
 * all four at once.
 */
#include "rules/game_can_show.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comparison_text.h"

using namespace qvdict::rules;

namespace {

TEST(OneLineFaults, EachFaultOfAText) {
    using F = LineFault;
    const std::string atLimit(std::size_t(kMaxSourceBytes), 'a');
    // Texts with a NUL give their length, as a string made from a bare literal would end at the
    // NUL.
    const struct {
        const char* name;
        std::string text;
        std::vector<LineFault> faults;
    } kCases[] = {
        {"plain text", "早上好", {}},
        {"empty", "", {}},
        {"a tab inside", "a\tb", {}},
        {"at the reader's limit", atLimit, {}},
        {"LF", "a\nb", {F::kLineBreak}},
        {"CR alone", "a\rb", {F::kLineBreak}},
        {"NUL", std::string("a\0b", 3), {F::kNulByte}},
        {"tab at the end", "a\t", {F::kTrailingTab}},
        {"one byte over the limit", atLimit + "a", {F::kTooLong}},
        {"all at once, in order", std::string("\0\n", 2) + atLimit + "\t",
         {F::kLineBreak, F::kNulByte, F::kTrailingTab, F::kTooLong}},
    };
    for (const auto& row : kCases) {
        // Vectors compare in order, so this also fixes the order of the faults.
        EXPECT_EQ(OneLineFaults(row.text), row.faults) << row.name;
    }
}

}  // namespace
