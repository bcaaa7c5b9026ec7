// The output-name rule on any path: UTF-8 text, or raw UTF-16 code units with lone surrogates.

#include <QString>
#include <cstring>

#include "fuzz_support.h"
#include "files/output_name.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qib2;
  using namespace qib2::fuzz;
  if (size == 0) return 0;
  const std::uint8_t* text = data + 1;
  const std::size_t text_size = size - 1;
  QString path;
  if ((data[0] & 1) != 0) {
    path.resize(static_cast<qsizetype>(text_size / 2));
    std::memcpy(path.data(), text, text_size / 2 * 2);
  } else {
    path = QString::fromUtf8(reinterpret_cast<const char*>(text), static_cast<qsizetype>(text_size));
  }
  const std::string shown = path.toStdString();

  const QString csv = OutputPath(path, u".csv");
  Require(csv.endsWith(QStringLiteral(".csv")), "the CSV name ends with .csv", shown);
  const QString base = csv.chopped(4);
  Require(path.startsWith(base), "the base name is the start of the path", shown);
  const qsizetype name_start = path.lastIndexOf(u'/') + 1;
  Require(base.size() >= name_start, "every folder of the path is kept whole", shown);
  if (base.size() < path.size()) {
    Require(path.at(base.size()) == u'.' && base.size() > name_start,
            "the path is cut at a dot of the file name, never at its first character", shown);
  }
  Require(!base.mid(name_start + 1).contains(u'.'), "the cut is at the file name's first dot", shown);
  Require(OutputPath(path, u".tlm") == base + QStringLiteral(".tlm"), "the report shares the CSV's base name", shown);
  // A path that ends in a separator names a folder, which is never loaded; its ".csv" reads as
  // a hidden file's name the second time round.
  if (name_start < path.size()) {
    Require(OutputPath(csv, u".csv") == csv, "the rule applied to its own result changes nothing", shown);
  }
  return 0;
}
