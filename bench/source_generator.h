#pragma once

#include <string>

// Writes a realistic script of about `bytes` bytes to `path`: page text,
// expressions, conditions, loops, functions and calls, an included file,
// database and HTTP tags, repeated in numbered blocks so that every block
// defines functions of its own. The included file is written beside it, as
// `name` + ".inc", and named so relative to the directory: the compiler runs
// there. False when a file cannot be written.
bool Generate_Source(std::string const& directory, std::string const& name, long bytes);
