/*
 * Checks the message catalogue against a separately kept list of numbers and texts, and checks how
 * a name is inserted into a message. The comparison goes through the same two lookup functions the
 * assembler's messages use, so it covers the formatting as well as the table. A change to a number
 * or text must be made in both the catalogue and the list, or the first test fails.
 */
#include "assembler/assembler_error_code.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace {

// The diagnostics as published: number and text, with "<X>" where the name
// or token goes. Kept apart from the catalogue on purpose.
const std::pair<int, const char*> kPublished[] = {
    {301, "Only parameter directives are valid inside an external function declaration"},
    {302, "String constant identifier <X> not found"},
    {303, "System variable identifier <X> not found"},
    {304, "Global variable identifier <X> not found"},
    {305, "Internal error:  Unrecognized resolution type - <X>"},
    {305, "Internal error:  Illogical state for DIRECTIVE string"},
    {306, "Only parameter directives are valid inside an external function declaration"},
    {307, "Nested internal function declarations are not allowed"},
    {308, "Duplicate function: <X>"},
    {309, "Found .endfunction without matching .function"},
    {310, "Parameter directive must be between .function and .endfunction directives"},
    {311, "Duplicate string identifier \"<X>\""},
    {312, "Unsupported file version <X>"},
    {313, "Found end of file inside a .function declaration"},
    {313, "Unable to resolve function \"<X>\""},
    {314, "Unrecognized directive or punctuation mark: <X>"},
    {315, "unrecognized operation code: <X>"},
    {316, "Duplicate label: <X>"},
    {317, "Unexpected colon"},
    {318, "Unexpected comma"},
    {319, "Expected label, directive, or operator, found a number: <X>"},
    {320, "Expected label, directive, or operator, found a quoted string"},
    {321, "Expected an immediate value (symbol or number)"},
    {321, "Expected underscore or letter"},
    {321, "Expected directive identifier"},
    {322, "Expected quoted string, got <X>"},
    {323, "Expected symbol 'value' or 'reference' (without quotes) for parameter type"},
    {324, "Error in localization string"},
    {325, "Error in Localized Languages"},
    {326, "Expected comma, found <X>"},
    {327, "Unknown parameter call type: <X>"},
    {328, "Unrecognized function qualifier \"<X>\""},
    {329, "Duplicate parameter identifier: <X>"},
    {330, "Duplicate variable <X>"},
    {331, "Duplicate variable identifier <X>"},
    {332, "Reference to local <X> not resolvable"},
    {333, "Label <X> not defined"},
};

TEST(AssemblerErrorCodeTest, CatalogueMatchesThePublishedTexts) {
  // Sets make the order of the list irrelevant, while a pair found on one side only still fails.
  // The number is part of the pair, so the text shared by 301 and 306 counts as two entries.
  std::set<std::pair<int, std::string>> published, catalogue;
  for (auto const& p : kPublished) published.insert({p.first, p.second});
  // Walking the enumeration up to MESSAGE_COUNT brings a newly added message into the comparison
  // without a change here.
  for (int m = 0; m < MESSAGE_COUNT; ++m) {
    AssemblerMessage message = static_cast<AssemblerMessage>(m);
    // The marker is 3 bytes long; a message without a slot ignores it and so matches a list entry
    // that has no "<X>".
    String text = AssemblerMessageFormat(message, "<X>", 3);
    catalogue.insert({AssemblerMessageCode(message), std::string(text.buffer, text.length)});
  }
  EXPECT_EQ(catalogue, published);
}

TEST(AssemblerErrorCodeTest, InsertsTheTextWithItsLength) {
  // The argument is three bytes: 'a', a zero byte and 'b'. Code that measured it with strlen would
  // insert only the 'a'.
  String text = AssemblerMessageFormat(MESSAGE_DUPLICATE_VARIABLE, "a\0b", 3);
  // The expected length is 19 for "Duplicate variable " plus the 3 inserted bytes; without the
  // explicit 22, std::string would stop at the zero byte.
  EXPECT_EQ(std::string(text.buffer, text.length), std::string("Duplicate variable a\0b", 22));
  // The default arguments, null and 0, leave the slot empty, so the space before it ends the
  // message.
  text = AssemblerMessageFormat(MESSAGE_EXPECTED_COMMA);
  EXPECT_STREQ(text.buffer, "Expected comma, found ");
  text = AssemblerMessageFormat(MESSAGE_UNEXPECTED_COMMA, "ignored", 7);
  EXPECT_STREQ(text.buffer, "Unexpected comma");
}

}  // namespace
