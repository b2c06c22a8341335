// Quoted text as formulas write it: written with its quotes doubled and read back whole.
#include "core/base/Quoting.h"

#include <gtest/gtest.h>

TEST(Quoting, ReadsBackWhatWasWritten)
{
    // The texts cover the empty string, quotes already doubled, a trailing quote and the other
    // kind of quote, each written with both quote characters.
    for (const char* text : {"", "Sheet 1", "it's", "''", "a'b''c'", "\"double\""}) {
        for (char quote : {'\'', '"'}) {
            std::string quoted = "=";
            cw::appendQuoted(quoted, text, quote);
            quoted += "!A1";
            std::string content;
            // Index 1 is the opening quote after "="; the closing quote sits just before "!A1",
            // hence size minus 4, e.g. empty text gives "=''!A1", size 6, closing quote at 2.
            EXPECT_EQ(cw::closingQuote(quoted, 1, &content), quoted.size() - 4) << quoted;
            EXPECT_EQ(content, text) << quoted;
            EXPECT_EQ(cw::closingQuote(quoted, 1), quoted.size() - 4) << quoted;
        }
    }
}

TEST(Quoting, UnclosedQuoteIsNotFound)
{
    for (const char* text : {"'", "'abc", "'it''", "'''"}) {
        std::string content;
        // A doubled quote counts as content, so in "'''" the pair is text and no closing quote
        // remains.
        EXPECT_EQ(cw::closingQuote(text, 0, &content), std::string_view::npos) << text;
    }
}
