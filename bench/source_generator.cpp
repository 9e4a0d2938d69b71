/*
 * Writes a synthetic script and the small file it includes, for use as compiler input. The
 * included file is finished first; the script then gets a shared helper, a page opening, numbered
 * blocks until the requested size is reached, and a page ending. Each block is built in memory
 * from its number and the include name alone, so the same arguments give the same bytes. Open,
 * block write and close failures make the result false.
 */
#include "bench/source_generator.h"

#include <stdio.h>

#include <string>

namespace {

// One block of the script; n makes its function names its own.
void Append_Block(std::string& out, long n, std::string const& include_path) {
  std::string id = std::to_string(n);
  out += "<ZtCOMMENT>Block " + id + ": a product row with its price rules.</ZtCOMMENT>\n";
  out += "<ZtFUNCTION NAME=\"price_" + id + "\" PARAMETERS=\"net, quantity, rate\">\n";
  out += "<ZtIF EXPR=\"{l.quantity gt 10 and l.rate lt 30}\">\n";
  out += "<ZtFUNCTIONRETURN VALUE=\"{l.net * l.quantity * (100 + l.rate) / 100 * 0.95}\">\n";
  out += "</ZtIF>\n";
  out += "<ZtFUNCTIONRETURN VALUE=\"{l.net * l.quantity * (100 + l.rate) / 100}\">\n";
  out += "</ZtFUNCTION>\n";
  out += "<ZtFUNCTION NAME=\"label_" + id + "\" PARAMETERS=\"text var, width\">\n";
  out += "<ZtASSIGN NAME=\"l.text\" VALUE=\"{'[' $ l.text $ ']'}\">\n";
  out += "</ZtFUNCTION>\n";
  out += "<div class=\"product\" id=\"p" + id + "\">\n  <h2>Product number " + id +
         "</h2>\n  <p>Hand-made, shipped within two days; see the conditions below.</p>\n";
  out += "<ZtASSIGN NAME=\"g.total\" VALUE=\"{g.total + price_" + id + "(g.net, g.quantity, 20)}\">\n";
  out += "<ZtEVAL EXPR=\"{label_" + id + "(g.name, 40)}\">\n";
  out += "<p>Subtotal: <ZtEVAL EXPR=\"{format_price(g.total)}\"></p>\n";
  // The index cycles through 1 to 97: block 96 uses 97 and block 97 uses 1. The ELSEIF below must
  // use the same expression to test the same element.
  out += "<ZtIF EXPR=\"{g.stock[" + std::to_string(n % 97 + 1) + "] eq 0}\">\n  <p class=\"out\">Sold out.</p>\n";
  out += "<ZtELSEIF EXPR=\"{g.stock[" + std::to_string(n % 97 + 1) + "] lt 5}\">\n  <p>Only a few left.</p>\n";
  out += "<ZtELSE>\n  <p>In stock.</p>\n</ZtIF>\n";
  out += "<ZtFOR INDEX=\"l.i\" FIRST=\"1\" LAST=\"{g.rows}\">\n";
  out += "  <li><ZtEVAL EXPR=\"{g.lines[l.i]:name $ ' x ' $ g.lines[l.i]:count}\"></li>\n";
  out += "<ZtIF EXPR=\"{l.i gt 50}\"><ZtFORSTOP></ZtIF>\n</ZtFOR>\n";
  out += "<ZtWHILE EXPR=\"{g.left gt 0}\">\n<ZtASSIGN NAME=\"g.left\" VALUE=\"{g.left - 1}\">\n</ZtWHILE>\n";
  out += "<ZtOPEN NAME=\"orders\" DATABASE=\"shop\" TYPE=\"xbase3\">\n";
  out += "<ZtFIND NAME=\"orders\" VALUE=\"{g.order_id}\" EXACT>\n";
  out += "<ZtQUERY NAME=\"shop\" QUERY=\"select * from stock\" FIELDS=\"l.id, l.count\">\n";
  out += "<ZtCLOSE NAME=\"orders\">\n";
  out += "<ZtCALL ACTION=\"https://example.invalid/stock\" METHOD=\"GET\" TIMEOUT=\"5\">\n";
  out += "  <ZtEVAL EXPR=\"{s.http_status}\">\n</ZtCALL>\n";
  // Blocks 16, 32 and so on include the shared file, so a script with fewer than 16 blocks never
  // does.
  if (n % 16 == 0) out += "<ZtINCLUDE FILE=\"" + include_path + "\">\n";
  out += "</div>\n\n";
}

}  // namespace

bool Generate_Source(std::string const& directory, std::string const& name, long bytes) {
  std::string path = directory + "/" + name;
  // This name has no directory, unlike the path opened below, because it is written into the
  // script as it stands.
  std::string include_path = name + ".inc";
  FILE* include = fopen((path + ".inc").c_str(), "w");
  if (!include) return false;
  fputs("<p class=\"note\">Prices include tax.</p>\n<ZtASSIGN NAME=\"g.notes\" VALUE=\"{g.notes + 1}\">\n", include);
  bool ok = fclose(include) == 0;
  FILE* file = fopen(path.c_str(), "w");
  if (!file) return false;
  std::string block;
  long written = 0;
  // One helper that every block calls, as pages call their formatting helpers.
  fputs("<ZtFUNCTION NAME=\"format_price\" PARAMETERS=\"amount\">\n"
        "<ZtFUNCTIONRETURN VALUE=\"{'EUR ' $ (l.amount round 2)}\">\n</ZtFUNCTION>\n",
        file);
  fputs("<ZtASSIGN NAME=\"g.total\" VALUE=\"0\">\n<html>\n<body>\n", file);
  // Only block bytes count towards the size, and the last block is written whole, so the script
  // ends up somewhat larger than asked.
  for (long n = 1; written < bytes; n++) {
    block.clear();
    Append_Block(block, n, include_path);
    // A short write is remembered but does not stop the loop; written still grows by the full
    // block, so the loop ends.
    if (fwrite(block.data(), 1, block.size(), file) != block.size()) ok = false;
    written += static_cast<long>(block.size());
  }
  fputs("<p>Total: <ZtEVAL EXPR=\"{g.total}\"></p>\n</body>\n</html>\n", file);
  // fclose comes first in the condition so that the file is closed even when ok is already false.
  return fclose(file) == 0 && ok;
}
