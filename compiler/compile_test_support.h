#pragma once

// Compiles source texts in memory for the code generator's tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "compiler/compiler_output.h"
#include "compiler/file_compiler_parser.h"
#include "compiler/test_application.h"

namespace compile_test {

// One compilation of a source text named "t.zt" into assembly text.
struct Compiled {
  std::string code;    // after the file's own sourcefile item; tabs shown as blanks
  std::string errors;  // the diagnostics, one a line
  int status;
  std::string text;    // the whole assembly text as written
};

// Compiles the source as the only input; its status, and the assembly text as written.
inline int Compile_Text(std::string const& source, TestApplication& app, std::string* assembly) {
  StringOutput out;
  Tokenizer* t = new Tokenizer(source.data(), static_cast<int>(source.size()), 0);
  t->name.assign("t.zt", -1);
  FileCompilerParser* parser =
      new FileCompilerParser(t, &out, nullptr, &app, -1, -1, PARSER_START_SOURCE, nullptr, nullptr, nullptr);
  parser->Last_File();
  int status = parser->Start();
  delete parser;
  int length = 0;
  char const* text = out.Contents(&length);
  assembly->assign(text ? text : "", length);
  return status;
}

inline Compiled Compile(std::string const& source, double target = 5.51, std::vector<std::string> defines = {},
                 int split = 0, int pedantic_warn = 0, int pedantic_error = 0) {
  TestApplication app;
  app.target_version = target;
  app.obfuscation_bytes = split;
  for (std::string const& d : defines) app.CommandLine_Process_Option('D', d.c_str());
  if (pedantic_warn) app.CommandLine_Process_Option('p', pedantic_warn == 15 ? "all" : "lock,capture,async");
  if (pedantic_error) app.CommandLine_Process_Option('P', pedantic_error == 15 ? "all" : "lock,capture,async");
  Compiled result;
  std::string all;
  result.status = Compile_Text(source, app, &all);
  result.text = all;
  std::string const prefix = "\n.string\ts_0\t\"t.zt\"\n\tsourcefile\ts_0";
  if (all.compare(0, prefix.size(), prefix) == 0) all = all.substr(prefix.size());
  for (char& c : all)
    if (c == '\t') c = ' ';
  result.code = all;
  result.errors = app.errors;
  return result;
}

// The assembler's diagnostics for an assembly text; empty when it accepts it
// (assembly_acceptance_test.cpp: the assembler's headers do not mix with ours).
std::string Assembly_Errors(std::string const& text);

inline std::string const kEnd = "\n; end of compiled file\n";

struct Case {
  char const* source;
  char const* code;    // null: not compared
  char const* errors;  // the diagnostics, without "t.zt:"
};

// Diagnostics of the table are written without the file name.
inline std::string Strip_File(std::string errors) {
  std::string out;
  size_t at = 0;
  while (at < errors.size()) {
    size_t end = errors.find('\n', at);
    if (end == std::string::npos) end = errors.size();
    std::string line = errors.substr(at, end - at);
    if (line.compare(0, 5, "t.zt:") == 0) line = line.substr(5);
    out += line + "\n";
    at = end + 1;
  }
  return out;
}

inline void Check(Case const& c, double target = 5.51) {
  Compiled r = Compile(c.source, target);
  if (c.code) {
    EXPECT_EQ(c.code, r.code) << c.source;
  }
  EXPECT_EQ(c.errors, Strip_File(r.errors)) << c.source;
}

// A table of cases, each checked on its own.
inline void Check_Cases(std::initializer_list<Case> cases, double target = 5.51) {
  for (Case const& c : cases) Check(c, target);
}

}  // namespace compile_test
