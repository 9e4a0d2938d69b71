// The segment listing names every instruction of the instruction set: most
// as the set spells them, fifteen its own way, twenty-three not at all.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "assembler/opcode_lookup.h"
#include "core/files/scratch_directory.h"
#include "program/segment.h"

namespace {

// Keyed by instruction word, not by name: the text the listing prints where it differs from the
// name in the opcode table.
const std::map<unsigned, std::string> kRespelled = {
    {0x0045, "op_do_file"},       {0x0046, "op_do_function"},       {0x0108, "pop3delete"},
    {0x010B, "op_smtp_end"},      {0x0214, "dbrevealstructuredb"},  {0x0215, "dbrevealstructureagg"},
    {0x4107, "pop3loop"},         {0x4109, "pop3stop"},             {0x410A, "op_smtp"},
    {0x410C, "op_http"},          {0x410D, "op_http_loop"},         {0x410E, "op_http_stop"},
    {0x410F, "op_commerce"},      {0x4110, "op_commerce_loop"},     {0x4111, "op_commerce_stop"},
};

// Keyed by the opcode table's name. The test looks here first, so a name listed here is never
// looked up in kRespelled.
const std::set<std::string> kUnknown = {
    "elem_ro", "memb_ro",  "errmsg",     "poprn",     "capture", "capture_end", "swap",  "async_end",
    "dbreveal", "dbopenf", "dbcommit",   "dbrollback", "dbtransact", "dbcommand", "poprg", "poprl",
    "poprnc",  "http_cf",  "async",      "swapn",     "httpn",   "smtpn",       "asyncn",
};

TEST(SegmentListingTest, NamesEveryInstruction) {
  ScratchDirectory dir;
  std::string path = dir / "listing.txt";
  int respelled = 0, unknown = 0;
  for (int row = 0; row < OpcodeLookup::kInstructions; ++row) {
    OpcodeEntry const& e = OpcodeLookup::opcodes[row];
    SCOPED_TRACE(e.name);
    Segment segment(0);
    int pos = segment.Write_Word(0, static_cast<unsigned short>(e.word));
    // Bits of the word say which operands follow it, and they are written in this order. For
    // example 0x4107 has 0x4000 set but neither 0x1000 nor 0x8000, so it takes the single dword 7
    // and should list as "0", tab, "pop3loop", tab, "dword:7".
    if (e.word & 0x4000) pos = segment.Write_Dword(pos, 7);
    if (e.word & 0x1000) pos = segment.Write_Dword(pos, 8);
    if (e.word & 0x8000) pos = segment.Write_Double(pos, 0.5);
    // Each row reuses one path, so the comparison below also needs Dump to replace the previous
    // listing, not append to it.
    segment.Dump(path.c_str(), "", 0);
    std::ifstream in(path);
    std::stringstream listing;
    listing << in.rdbuf();

    std::string operands = (e.word & 0x8000) ? "double:0.500000" : (e.word & 0x4000) ? "dword:7" : "";
    if (e.word & 0x1000) operands += ", dword:8";
    std::string expected;
    auto other = kRespelled.find(e.word);
    if (kUnknown.count(e.name)) {
      // An unknown instruction has its operands on a line of their own, without the tab that
      // follows a known name.
      expected = "0\tIllegal Instruction\n" + operands + "\n";
      ++unknown;
    } else {
      expected = "0\t" + (other != kRespelled.end() ? other->second : std::string(e.name)) + "\t" + operands + "\n";
      respelled += other != kRespelled.end();
    }
    EXPECT_EQ(listing.str(), "\n\nExpression: \n" + expected);
  }
  // The totals catch stale table entries: one that matches no instruction leaves its count short.
  EXPECT_EQ(respelled, 15);
  EXPECT_EQ(unknown, 23);
}

}  // namespace
