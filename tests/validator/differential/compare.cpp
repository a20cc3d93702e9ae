#include "validator/differential/compare.h"

#include <memory>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "feedcheck/syntax_check.h"
#include "support/bytes.h"
#include "syntax/element_marks.h"
#include "validation/json/decimal.h"
#include "report/report.h"
#include "validation/validator/validator.h"
#include "validator/memory_sources.h"
#include "validator/oracle/oracle.h"

namespace vmfv::differential {
size_t violationCount(const std::string& report) {
  const std::string head = "The document is not valid. Found ";
  if (report.compare(0, head.size(), head) != 0) return 0;
  return std::strtoull(report.c_str() + head.size(), nullptr, 10);
}

namespace {

constexpr const char* kSchemaPath = "/mem/schema.json";
constexpr const char* kDocumentPath = "/mem/document.json";
constexpr const char* kOtherPath = "/mem/other.json";


// ---- The known, intended differences, all in one place ----
//
// 1. A number beyond the range of a double in the document (1e400). The
//    tool's syntax check rejects such a feed before validation, so the walk
//    never meets one; the tree walker mishandled arrays and objects holding
//    them under "uniqueItems". The generator writes none; a pair holding one
//    is out of scope.
// 2. The ceilings on violations and report bytes (validator.h). The walk
//    stops recording at them; the tree walker never had them. A report that
//    comes within half of either is out of scope (the generator keeps reports
//    far below: thousands of violations at most, tens of thousands for the
//    large arrays).
bool nearCeiling(const std::string& report) {
  return violationCount(report) >= validator::kMaxViolations / 2 || report.size() >= validator::kMaxReportBytes / 2;
}

// The document as the tool's file system gives it after the syntax check:
// stamped, so that the walk knows it for the checked text and uses the marks
// of its large arrays.
const FileStamp kDocumentStamp{1, 2, 3, 4};

class StampedFileSystem : public validator::testing::MemoryFileSystem {
 public:
  Result<Bytes> mapFile(const std::string& path) const override {
    Result<std::string> text = readFile(path);
    if (!text.ok()) return text.error();
    Bytes bytes(std::move(text).value());
    if (path == kDocumentPath) bytes.setStamp(kDocumentStamp);
    return bytes;
  }
};

bool holdsNumberBeyondDouble(const Tree& t) {
  if (t.kind == Tree::Kind::kScalar) {
    const std::string& s = t.text;
    if (s.empty() || !(s.front() == '-' || (s.front() >= '0' && s.front() <= '9'))) return false;
    return !json::Decimal::parse(s).toDouble().has_value();
  }
  for (const Tree& c : t.children) {
    if (holdsNumberBeyondDouble(c)) return true;
  }
  return false;
}


// ---- Shrinking ----

// Every node of a tree, parents before children.
void collect(Tree& t, std::vector<Tree*>& out) {
  out.push_back(&t);
  for (Tree& c : t.children) collect(c, out);
}

size_t nodeCount(const Pair& p) {
  std::vector<Tree*> nodes;
  Pair copy = p;
  collect(copy.schema, nodes);
  collect(copy.document, nodes);
  if (copy.other) collect(*copy.other, nodes);
  return nodes.size();
}

size_t textSize(const Pair& p) {
  return writeTree(p.schema).size() + writeTree(p.document).size() + (p.other ? writeTree(*p.other).size() : 0);
}

// The edits tried on one node, by number; false when `edit` is past the last.
bool applyEdit(Tree& node, size_t edit, bool& changed) {
  changed = false;
  const size_t n = node.children.size();
  if (node.kind != Tree::Kind::kScalar) {
    if (edit < n) {  // drop child `edit`
      node.children.erase(node.children.begin() + static_cast<long>(edit));
      if (node.isObject()) node.names.erase(node.names.begin() + static_cast<long>(edit));
      changed = true;
      return true;
    }
    edit -= n;
    if (edit < n) {  // replace by child `edit`
      Tree child = std::move(node.children[edit]);
      node = std::move(child);
      changed = true;
      return true;
    }
    edit -= n;
    if (edit == 0) {  // compact layout
      changed = node.spacing != 0;
      node.spacing = 0;
      return true;
    }
    return false;
  }
  static const char* const kSimpler[] = {"null", "0", "\"\"", "true", "1", "\"a\""};
  if (edit < std::size(kSimpler)) {
    changed = node.text != kSimpler[edit] && node.text.size() >= std::string_view(kSimpler[edit]).size();
    if (changed) node.text = kSimpler[edit];
    return true;
  }
  return false;
}

// One node of the pair, by preorder number over schema, document, other.
Tree* nodeAt(Pair& p, size_t index) {
  std::vector<Tree*> nodes;
  collect(p.schema, nodes);
  collect(p.document, nodes);
  if (p.other) collect(*p.other, nodes);
  return index < nodes.size() ? nodes[index] : nullptr;
}

// A report that reads memory its walker has already given back would differ
// only when the allocator happens to reuse that memory. With glibc, freed
// memory is overwritten at once, so such a report shows it on every run.
// (AddressSanitizer builds catch the read itself.)
void perturbFreedMemory() {
#if defined(__GLIBC__)
  static const bool done = [] { return mallopt(M_PERTURB, 0xA5) == 1; }();
  (void)done;
#endif
}

StampedFileSystem filesOf(const std::string& schema, const std::string& document, const std::string* other) {
  StampedFileSystem fs;
  fs.put(kSchemaPath, schema);
  fs.put(kDocumentPath, document);
  if (other != nullptr) fs.put(kOtherPath, *other);
  return fs;
}

// As the tool runs it: a document that passes the syntax check is not
// checked again, and its large arrays are split between two workers.
std::string walkReport(const StampedFileSystem& fs, const std::string& document,
                       const validator::Ceilings& ceilings) {
  validator::testing::OfflineHttpClient http;
  validator::testing::ValidateOptions options;
  options.ceilings = ceilings;
  syntax::ElementMarks marks;
  if (!feedcheck::checkFeedSyntax(Bytes(document), &marks).has_value()) {
    options.checkedDocument = kDocumentStamp;
    options.marks = &marks;
  }
  std::unique_ptr<validator::Validation> v = validator::testing::validate(
      validator::testing::kSchemaSource, validator::testing::kDocumentSource, fs, http, options);
  return report::formatReport(v->outcome());
}

}  // namespace

Reports runBoth(const std::string& schema, const std::string& document, const std::string* other) {
  perturbFreedMemory();
  const StampedFileSystem fs = filesOf(schema, document, other);
  validator::testing::OfflineHttpClient http;
  Reports r;
  r.reference = oracle::report(validator::testing::kSchemaSource, validator::testing::kDocumentSource, fs, http);
  r.walk = walkReport(fs, document, {});
  return r;
}

std::string runWalk(const std::string& schema, const std::string& document, const validator::Ceilings& ceilings) {
  perturbFreedMemory();
  return walkReport(filesOf(schema, document, nullptr), document, ceilings);
}

std::string runWalk(const Pair& pair, const validator::Ceilings& ceilings) {
  perturbFreedMemory();
  const std::string other = pair.other ? writeTree(*pair.other) : std::string();
  const std::string document = writeTree(pair.document);
  return walkReport(filesOf(writeTree(pair.schema), document, pair.other ? &other : nullptr), document,
                    ceilings);
}

std::string firstEntries(const std::string& wholeReport, size_t limit) {
  const size_t count = violationCount(wholeReport);
  if (count <= limit) return wholeReport;
  // Entries are found by their numbers: a member name may hold a line feed.
  const size_t first = wholeReport.find('\n') + 1;
  const size_t end = wholeReport.find("\n" + std::to_string(limit + 1) + ") Field: ", first - 1) + 1;
  const std::string n = std::to_string(limit);
  return "The document is not valid. Found more than " + n + " errors; only the first " + n +
         " are listed:\n" + wholeReport.substr(first, end - first);
}

Reports runBoth(const Pair& pair) {
  const std::string other = pair.other ? writeTree(*pair.other) : std::string();
  return runBoth(writeTree(pair.schema), writeTree(pair.document), pair.other ? &other : nullptr);
}

bool knownDifference(const Pair& pair, const Reports& reports) {
  if (holdsNumberBeyondDouble(pair.document)) return true;
  return nearCeiling(reports.reference) || nearCeiling(reports.walk);
}

bool reportsDiffer(const Pair& pair) {
  const Reports r = runBoth(pair);
  return r.reference != r.walk && !knownDifference(pair, r);
}

std::string describe(const Pair& pair, const Reports& reports) {
  auto clip = [](std::string s) {
    if (s.size() > 4000) s = s.substr(0, 2000) + "\n... (" + std::to_string(s.size()) + " bytes) ...\n" + s.substr(s.size() - 1000);
    return s;
  };
  std::string out;
  out += "--- schema (" + std::string(kSchemaPath) + ")\n" + clip(writeTree(pair.schema)) + "\n";
  if (pair.other) out += "--- other.json (" + std::string(kOtherPath) + ")\n" + clip(writeTree(*pair.other)) + "\n";
  out += "--- document\n" + clip(writeTree(pair.document)) + "\n";
  out += "--- tree walker (reference)\n" + clip(reports.reference);
  out += "--- walk over the text\n" + clip(reports.walk);
  return out;
}

Pair shrink(Pair pair, bool (*differs)(const Pair&), size_t attempts) {
  bool progress = true;
  while (progress && attempts > 0) {
    progress = false;
    const size_t count = nodeCount(pair);
    for (size_t index = 0; index < count && attempts > 0; ++index) {
      for (size_t edit = 0;; ++edit) {
        Pair candidate = pair;
        Tree* node = nodeAt(candidate, index);
        if (node == nullptr) break;
        bool changed = false;
        if (!applyEdit(*node, edit, changed)) break;
        if (!changed) continue;
        if (textSize(candidate) >= textSize(pair) && nodeCount(candidate) >= nodeCount(pair)) continue;
        --attempts;
        if (differs(candidate)) {
          pair = std::move(candidate);
          progress = true;
          break;  // the node changed: its edits are numbered anew
        }
        if (attempts == 0) break;
      }
      if (progress) break;  // node numbers changed: start over
    }
  }
  return pair;
}

}  // namespace vmfv::differential
