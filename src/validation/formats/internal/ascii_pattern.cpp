#include "validation/formats/internal/ascii_pattern.h"

#include <algorithm>
#include <bit>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vmfv::formats::internal {

namespace {

// Patterns that fit in 64 positions are short; longer ones go to RE2 and
// keep the parse tree small.
constexpr size_t kMaxPatternBytes = 1024;
// Groups nested deeper go to RE2; this also bounds the parser's and the
// builder's recursion.
constexpr int kMaxGroupDepth = 32;
// RE2 refuses counts above 1000, so a larger one never reaches us; the bound
// keeps the arithmetic small all the same.
constexpr int kMaxCount = 1000;
constexpr int kUnbounded = -1;
constexpr int kRefused = -1;

// A set of ASCII bytes.
class ByteSet {
 public:
  void add(unsigned byte) { bits_[byte >> 6] |= uint64_t{1} << (byte & 63); }
  void add(unsigned lo, unsigned hi) {
    for (unsigned byte = lo; byte <= hi; ++byte) add(byte);
  }
  void add(const ByteSet& other) {
    bits_[0] |= other.bits_[0];
    bits_[1] |= other.bits_[1];
  }
  // Calls f(byte) for each member.
  template <class F>
  void forEach(F f) const {
    for (unsigned word = 0; word < 2; ++word) {
      for (uint64_t m = bits_[word]; m != 0; m &= m - 1) {
        f(word * 64 + static_cast<unsigned>(std::countr_zero(m)));
      }
    }
  }

 private:
  uint64_t bits_[2] = {0, 0};
};

bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isAlnum(int c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// One escape, \x, as RE2 reads it, if it is one we take.
struct Escape {
  bool taken = false;
  bool single = false;  // one byte rather than a class such as \d
  unsigned byte = 0;
  ByteSet bytes;
};

Escape readEscape(int c) {
  Escape e;
  // Any ASCII byte that is neither a letter nor a digit stands for itself,
  // control characters and space included.
  if (c >= 0 && c < 0x80 && !isAlnum(c)) {
    e.byte = static_cast<unsigned>(c);
  } else {
    switch (c) {
      case 'n': e.byte = '\n'; break;
      case 't': e.byte = '\t'; break;
      case 'r': e.byte = '\r'; break;
      case 'f': e.byte = '\f'; break;
      case 'v': e.byte = '\v'; break;
      case 'a': e.byte = '\a'; break;
      case 'd':
        e.bytes.add('0', '9');
        e.taken = true;
        return e;
      case 'w':
        e.bytes.add('0', '9');
        e.bytes.add('A', 'Z');
        e.bytes.add('a', 'z');
        e.bytes.add('_');
        e.taken = true;
        return e;
      case 's':
        // RE2's \s is Perl's old one: no vertical tab.
        for (unsigned byte : {'\t', '\n', '\f', '\r', ' '}) e.bytes.add(byte);
        e.taken = true;
        return e;
      default:
        return e;  // \D, \b, \pL, \x41, \Q, ... are RE2's
    }
  }
  e.taken = true;
  e.single = true;
  e.bytes.add(e.byte);
  return e;
}

// The parse tree. Nodes refer to their parts by index, and a node's parts
// always come before it.
struct Node {
  enum class Kind : uint8_t { kEmpty, kBytes, kSequence, kAlternation, kRepeat };
  Kind kind = Kind::kEmpty;
  ByteSet bytes;           // kBytes
  std::vector<int> parts;  // kSequence, kAlternation; the repeated node of kRepeat
  int min = 0;             // kRepeat
  int max = 0;             // kRepeat, or kUnbounded
};

struct Tree {
  std::vector<Node> nodes;
  int root = kRefused;
  bool anchoredStart = false;
  bool anchoredEnd = false;
};

// Reads a pattern of the subset into a tree; any construct outside it
// refuses the whole pattern.
class Parser {
 public:
  explicit Parser(std::string_view pattern) : p_(pattern) {}

  std::optional<Tree> parse() {
    if (peek() == '^') {
      tree_.anchoredStart = true;
      ++pos_;
    }
    int branches = 0;
    tree_.root = alternation(&branches);
    if (tree_.root == kRefused) return std::nullopt;
    if (!atEnd()) {
      if (!atFinalDollar()) return std::nullopt;  // an unmatched ')', which RE2 refuses
      tree_.anchoredEnd = true;
      ++pos_;
    }
    // "^a|b" is (^a)|b: the anchors then bind to one branch only.
    if ((tree_.anchoredStart || tree_.anchoredEnd) && branches > 1) return std::nullopt;
    return std::move(tree_);
  }

 private:
  bool atEnd() const { return pos_ >= p_.size(); }
  // The byte `ahead` places on, or -1 past the end (patterns may hold NUL).
  int peek(size_t ahead = 0) const {
    return pos_ + ahead < p_.size() ? static_cast<unsigned char>(p_[pos_ + ahead]) : -1;
  }
  bool atFinalDollar() const { return peek() == '$' && pos_ + 1 == p_.size() && depth_ == 0; }

  int add(Node node) {
    tree_.nodes.push_back(std::move(node));
    return static_cast<int>(tree_.nodes.size() - 1);
  }

  int alternation(int* branches) {
    std::vector<int> parts;
    for (;;) {
      int part = sequence();
      if (part == kRefused) return kRefused;
      parts.push_back(part);
      if (peek() != '|') break;
      ++pos_;
    }
    if (branches != nullptr) *branches = static_cast<int>(parts.size());
    if (parts.size() == 1) return parts[0];
    return add(Node{Node::Kind::kAlternation, {}, std::move(parts)});
  }

  int sequence() {
    std::vector<int> parts;
    while (!atEnd() && peek() != '|' && peek() != ')' && !atFinalDollar()) {
      int part = piece();
      if (part == kRefused) return kRefused;
      parts.push_back(part);
    }
    if (parts.size() == 1) return parts[0];
    Node::Kind kind = parts.empty() ? Node::Kind::kEmpty : Node::Kind::kSequence;
    return add(Node{kind, {}, std::move(parts)});
  }

  int piece() {
    int atom = this->atom();
    if (atom == kRefused) return kRefused;
    Node repeat{Node::Kind::kRepeat, {}, {atom}};
    int c = peek();
    if (c == '{') {
      if (!count(&repeat.min, &repeat.max)) return kRefused;
    } else if (c == '*' || c == '+' || c == '?') {
      repeat.min = c == '+' ? 1 : 0;
      repeat.max = c == '?' ? 1 : kUnbounded;
      ++pos_;
    } else {
      return atom;
    }
    // A lazy quantifier ("a+?") is left to RE2; stacked ones ("a**") RE2
    // refuses.
    int next = peek();
    if (next == '?' || next == '*' || next == '+' || next == '{') return kRefused;
    return add(std::move(repeat));
  }

  int atom() {
    int c = peek();
    switch (c) {
      case '(':
        return group();
      case '[':
        return byteClass();
      case '\\': {
        ++pos_;
        Escape e = readEscape(peek());
        if (!e.taken) return kRefused;
        ++pos_;
        return add(Node{Node::Kind::kBytes, e.bytes});
      }
      // '{' that does not open a count is a literal to RE2; such patterns
      // are rare enough to leave to it.
      case '.': case '^': case '$': case '*': case '+': case '?': case '{': case '|': case ')':
        return kRefused;
      default:
        if (c < 0 || c >= 0x80) return kRefused;
        ++pos_;
        ByteSet bytes;
        bytes.add(static_cast<unsigned>(c));
        return add(Node{Node::Kind::kBytes, bytes});
    }
  }

  int group() {
    if (depth_ == kMaxGroupDepth) return kRefused;
    ++pos_;
    if (peek() == '?') {
      if (peek(1) != ':') return kRefused;  // flags, named groups
      pos_ += 2;
    }
    ++depth_;
    int inner = alternation(nullptr);
    --depth_;
    if (inner == kRefused || peek() != ')') return kRefused;
    ++pos_;
    return inner;
  }

  // One member of a class: a byte or an escape.
  Escape classMember() {
    int c = peek();
    if (c == '\\') {
      ++pos_;
      Escape e = readEscape(peek());
      if (e.taken) ++pos_;
      return e;
    }
    Escape e;
    if (c < 0 || c >= 0x80 || c == '[') return e;  // '[' may open [:alpha:]
    ++pos_;
    e.taken = true;
    e.single = true;
    e.byte = static_cast<unsigned>(c);
    e.bytes.add(e.byte);
    return e;
  }

  int byteClass() {
    ++pos_;
    // Negated classes match non-ASCII characters; a leading ']' is a member
    // to RE2, which is rare enough to leave to it.
    if (peek() == '^' || peek() == ']') return kRefused;
    ByteSet bytes;
    for (bool first = true;; first = false) {
      if (atEnd()) return kRefused;
      if (peek() == ']') break;
      if (peek() == '-') {
        // A literal '-' first or last; anywhere else RE2's reading of it is
        // subtle enough ("[a-z-0]", "[--/]") to leave to RE2.
        if (!((first && peek(1) != '-') || peek(1) == ']')) return kRefused;
        ++pos_;
        bytes.add('-');
        continue;
      }
      Escape lo = classMember();
      if (!lo.taken) return kRefused;
      if (peek() != '-' || peek(1) == ']') {
        bytes.add(lo.bytes);
        continue;
      }
      ++pos_;  // a range lo-hi
      if (!lo.single || peek() == '-') return kRefused;
      Escape hi = classMember();
      if (!hi.taken || !hi.single || hi.byte < lo.byte) return kRefused;
      bytes.add(lo.byte, hi.byte);
    }
    ++pos_;
    return add(Node{Node::Kind::kBytes, bytes});
  }

  // {n}, {n,} or {n,m}, each number without leading zeros: RE2 reads
  // "a{01}" as the text "a{01}", not as a count.
  bool count(int* min, int* max) {
    ++pos_;
    auto number = [this]() {
      if (!isDigit(peek()) || (peek() == '0' && isDigit(peek(1)))) return kRefused;
      int value = 0;
      while (isDigit(peek())) {
        value = value * 10 + (peek() - '0');
        if (value > kMaxCount) return kRefused;
        ++pos_;
      }
      return value;
    };
    *min = number();
    if (*min == kRefused) return false;
    *max = *min;
    if (peek() == ',') {
      ++pos_;
      if (peek() == '}') {
        *max = kUnbounded;
      } else {
        *max = number();
        if (*max == kRefused || *max < *min) return false;
      }
    }
    if (peek() != '}') return false;
    ++pos_;
    return true;
  }

  std::string_view p_;
  size_t pos_ = 0;
  int depth_ = 0;
  Tree tree_;
};

// How many copies of the repeated node a repetition writes out: {2,5} is
// five (two required, three optional), {2,} is two with the last one looping.
int copies(const Node& repeat) {
  return repeat.max == kUnbounded ? std::max(repeat.min, 1) : repeat.max;
}

// Positions of each node once repetitions are written out, capped just above
// the limit so that nested counts cannot overflow.
std::vector<int> countPositions(const std::vector<Node>& nodes) {
  constexpr int kOver = AsciiPattern::kMaxPositions + 1;
  std::vector<int> positions(nodes.size(), 0);
  for (size_t i = 0; i < nodes.size(); ++i) {
    const Node& node = nodes[i];
    switch (node.kind) {
      case Node::Kind::kEmpty:
        break;
      case Node::Kind::kBytes:
        positions[i] = 1;
        break;
      case Node::Kind::kSequence:
      case Node::Kind::kAlternation:
        for (int part : node.parts) positions[i] = std::min(kOver, positions[i] + positions[part]);
        break;
      case Node::Kind::kRepeat: {
        long long n = static_cast<long long>(positions[node.parts[0]]) * copies(node);
        positions[i] = static_cast<int>(std::min<long long>(kOver, n));
        break;
      }
    }
  }
  return positions;
}

// What a piece of the automaton looks like from outside: the positions it
// can start and end with, and whether it can match nothing at all.
struct Fragment {
  uint64_t first = 0;
  uint64_t last = 0;
  bool matchesEmpty = true;
};

// The pattern as a position automaton (Glushkov's construction): one state
// per byte set written out, entered only on a byte of that set, so that a
// set of states is one word.
struct PositionAutomaton {
  std::array<uint64_t, 128> byteStates{};  // positions entered on each ASCII byte
  std::array<uint64_t, AsciiPattern::kMaxPositions> follow{};  // positions that may come next
  uint64_t first = 0;                      // positions a match may start with
  uint64_t last = 0;                       // positions a match may end with
};

class Builder {
 public:
  Builder(const std::vector<Node>& nodes, PositionAutomaton& automaton)
      : nodes_(nodes), positions_(countPositions(nodes)), automaton_(automaton) {}

  int positions(int node) const { return positions_[static_cast<size_t>(node)]; }

  Fragment build(int index) {
    const Node& node = nodes_[static_cast<size_t>(index)];
    switch (node.kind) {
      case Node::Kind::kEmpty:
        return {};
      case Node::Kind::kBytes: {
        uint64_t position = uint64_t{1} << next_++;
        node.bytes.forEach([&](unsigned byte) { automaton_.byteStates[byte] |= position; });
        return {position, position, false};
      }
      case Node::Kind::kSequence: {
        Fragment whole;
        for (int part : node.parts) whole = join(whole, build(part));
        return whole;
      }
      case Node::Kind::kAlternation: {
        Fragment any{0, 0, false};
        for (int part : node.parts) {
          Fragment f = build(part);
          any.first |= f.first;
          any.last |= f.last;
          any.matchesEmpty = any.matchesEmpty || f.matchesEmpty;
        }
        return any;
      }
      case Node::Kind::kRepeat: {
        // A node without positions matches only the empty text, and so do
        // its repetitions; {0} writes out nothing.
        if (positions(index) == 0) return {};
        int part = node.parts[0];
        Fragment whole;
        for (int i = 0; i < node.min; ++i) {
          Fragment f = build(part);
          // x{n,} ends in x+
          if (node.max == kUnbounded && i == node.min - 1) link(f.last, f.first);
          whole = join(whole, f);
        }
        if (node.max == kUnbounded) {
          if (node.min > 0) return whole;
          Fragment f = build(part);  // x*
          link(f.last, f.first);
          f.matchesEmpty = true;
          return f;
        }
        // The optional copies nest, x{0,3} as (x(x(x)?)?)?, so that a match
        // is at one place in the copies rather than at any of them.
        std::vector<Fragment> optional;
        for (int i = node.min; i < node.max; ++i) optional.push_back(build(part));
        Fragment tail;
        for (auto f = optional.rbegin(); f != optional.rend(); ++f) {
          tail = join(*f, tail);
          tail.matchesEmpty = true;
        }
        return join(whole, tail);
      }
    }
    return {};
  }

 private:
  void link(uint64_t from, uint64_t to) {
    for (uint64_t m = from; m != 0; m &= m - 1) {
      automaton_.follow[static_cast<size_t>(std::countr_zero(m))] |= to;
    }
  }

  Fragment join(const Fragment& a, const Fragment& b) {
    link(a.last, b.first);
    return {a.first | (a.matchesEmpty ? b.first : 0), b.last | (b.matchesEmpty ? a.last : 0),
            a.matchesEmpty && b.matchesEmpty};
  }

  const std::vector<Node>& nodes_;
  std::vector<int> positions_;
  PositionAutomaton& automaton_;
  int next_ = 0;
};

// The first rows of the table: the two states that end a scan, then the
// state a scan starts in.
constexpr uint16_t kDead = 0;
constexpr uint16_t kMatched = 1;
constexpr uint16_t kStart = 2;
// Bound on rows times byte classes: typical patterns need a few hundred
// entries, while a pattern such as "(a|b)*a(a|b){12}" would need thousands
// of states; those stay with RE2.
constexpr size_t kMaxTableEntries = 4096;

// The automaton's parts, as AsciiPattern keeps them.
struct Table {
  std::array<uint8_t, 256> byteClass{};
  uint16_t classes = 0;
  std::vector<uint16_t> next;
  std::vector<bool> accepting;
};

// The subset construction over the position automaton. A state is the set of
// positions live after the bytes read so far. Without ^ a match may start at
// every byte, so the first positions stay open all along; with ^ only at the
// start, and an empty set is then final.
std::optional<Table> determinize(const PositionAutomaton& nfa, bool anchoredStart,
                                 bool anchoredEnd) {
  Table table;
  // Bytes that enter the same positions behave alike; bytes outside ASCII,
  // like ASCII bytes no piece reads, enter none and share class 0.
  std::vector<uint64_t> classStates{0};
  for (unsigned byte = 0; byte < 128; ++byte) {
    auto found = std::find(classStates.begin(), classStates.end(), nfa.byteStates[byte]);
    if (found == classStates.end()) found = classStates.insert(found, nfa.byteStates[byte]);
    table.byteClass[byte] = static_cast<uint8_t>(found - classStates.begin());
  }
  size_t classes = classStates.size();
  table.classes = static_cast<uint16_t>(classes);

  std::vector<uint64_t> live{0, 0, 0};  // kDead, kMatched, kStart
  std::unordered_map<uint64_t, uint16_t> states;
  if (!anchoredStart) states.emplace(0, kStart);  // nothing live is the start again
  for (size_t state = 0; state < live.size(); ++state) {
    for (size_t c = 0; c < classes; ++c) {
      size_t target = state;  // kDead and kMatched stay put
      if (state >= kStart) {
        uint64_t next = anchoredStart && state != kStart ? 0 : nfa.first;
        for (uint64_t m = live[state]; m != 0; m &= m - 1) {
          next |= nfa.follow[static_cast<size_t>(std::countr_zero(m))];
        }
        next &= classStates[c];
        if (next == 0 && anchoredStart) {
          target = kDead;
        } else if (!anchoredEnd && (next & nfa.last) != 0) {
          target = kMatched;
        } else {
          auto [found, added] = states.try_emplace(next, static_cast<uint16_t>(live.size()));
          if (added) {
            live.push_back(next);
            if (live.size() * classes > kMaxTableEntries) return std::nullopt;
          }
          target = found->second;
        }
      }
      table.next.push_back(static_cast<uint16_t>(target * classes));
    }
  }
  table.accepting.resize(table.next.size());
  for (size_t state = kStart; state < live.size(); ++state) {
    table.accepting[state * classes] = (live[state] & nfa.last) != 0;
  }
  return table;
}

}  // namespace

std::optional<AsciiPattern> AsciiPattern::compile(std::string_view pattern) {
  if (pattern.size() > kMaxPatternBytes) return std::nullopt;
  std::optional<Tree> tree = Parser(pattern).parse();
  if (!tree) return std::nullopt;
  PositionAutomaton nfa;
  Builder builder(tree->nodes, nfa);
  if (builder.positions(tree->root) > kMaxPositions) return std::nullopt;
  Fragment whole = builder.build(tree->root);
  nfa.first = whole.first;
  nfa.last = whole.last;
  std::optional<Table> table = determinize(nfa, tree->anchoredStart, tree->anchoredEnd);
  if (!table) return std::nullopt;
  AsciiPattern matcher;
  matcher.byteClass_ = table->byteClass;
  matcher.classes_ = table->classes;
  matcher.next_ = std::move(table->next);
  matcher.accepting_ = std::move(table->accepting);
  matcher.matchesEmpty_ = whole.matchesEmpty;
  matcher.anchoredStart_ = tree->anchoredStart;
  matcher.anchoredEnd_ = tree->anchoredEnd;
  return matcher;
}

bool AsciiPattern::search(std::string_view text) const {
  // An empty match is found at the start, at the end or anywhere, unless
  // both anchors demand that it be the whole text.
  if (matchesEmpty_ && (!(anchoredStart_ && anchoredEnd_) || text.empty())) return true;
  const size_t stop = size_t{kStart} * classes_;
  size_t state = stop;
  for (char c : text) {
    state = next_[state + byteClass_[static_cast<unsigned char>(c)]];
    if (state < stop) return state == size_t{kMatched} * classes_;
  }
  return accepting_[state];
}

}  // namespace vmfv::formats::internal
