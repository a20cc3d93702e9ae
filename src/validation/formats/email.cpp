// One mailbox under RFC 5322 section 3.4, with the UTF-8 extension of
// RFC 6532 section 3.2 (non-ASCII characters count as atext, qtext, ctext,
// dtext and VCHAR). The obsolete syntax of RFC 5322 section 4 is not
// accepted: no obs-phrase dots in display names, no routes, no quoted pairs
// in domain literals, and no second fold in one CFWS without a comment
// between (obs-FWS); two folds in a row are only possible where the grammar
// itself puts two CFWS side by side, as between the words of a phrase.
//
//   mailbox       = name-addr / address   (RFC 5322: addr_spec)
//   name-addr     = [phrase] [CFWS] "<" address ">" [CFWS]
//   phrase        = 1*word ; word = [CFWS] (1*atext / quoted) [CFWS]
//   address       = local-part "@" domain
//   local-part    = [CFWS] (dot-atom-text / quoted) [CFWS]
//   domain        = [CFWS] (dot-atom-text / "[" *([FWS] dtext) [FWS] "]") [CFWS]
//   CFWS          = (1*([FWS] comment) [FWS]) / FWS
//   FWS           = ([*WSP CRLF] 1*WSP)
//
// Comments nest; they are skipped with a depth counter rather than by
// recursion, so "((((..." of any depth costs no stack.
#include <cstddef>
#include <string_view>

#include "support/utf8.h"
#include "validation/formats/internal/checks.h"

namespace vmfv::formats::internal {

namespace {

bool isWsp(char c) { return c == ' ' || c == '\t'; }

bool isAtextAscii(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-':
    case '/': case '=': case '?': case '^': case '_': case '`': case '{': case '|': case '}':
    case '~':
      return true;
    default:
      return false;
  }
}
bool isQtextAscii(unsigned char c) { return c == 33 || (c >= 35 && c <= 91) || (c >= 93 && c <= 126); }
bool isCtextAscii(unsigned char c) { return (c >= 33 && c <= 39) || (c >= 42 && c <= 91) || (c >= 93 && c <= 126); }
bool isDtextAscii(unsigned char c) { return (c >= 33 && c <= 90) || (c >= 94 && c <= 126); }
bool isVcharAscii(unsigned char c) { return c >= 33 && c <= 126; }

class MailboxParser {
 public:
  explicit MailboxParser(std::string_view text) : s_(text) {}

  bool parseAddrSpecOnly() {
    pos_ = 0;
    return addrSpec() && atEnd();
  }

  bool parseNameAddr() {
    pos_ = 0;
    // The display name: any number of words, then the angle bracket. Each
    // word has its own leading and trailing CFWS, so two CFWS may meet
    // between words; that is why the leading skip is repeated here.
    for (;;) {
      if (!skipCfws() || atEnd()) return false;
      char c = s_[pos_];
      if (c == '<') break;
      if (c == '"') {
        if (!quotedString()) return false;
      } else if (!run(isAtextAscii)) {
        return false;
      }
      if (!skipCfws()) return false;
    }
    ++pos_;  // '<'
    if (!addrSpec() || !take('>')) return false;
    return skipCfws() && atEnd();
  }

 private:
  using AsciiClass = bool (*)(unsigned char);

  bool atEnd() const { return pos_ == s_.size(); }

  bool take(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // Bytes of the character at pos_ when it belongs to the class (with
  // RFC 6532's non-ASCII extension), else 0.
  size_t classChar(AsciiClass ascii) const {
    if (atEnd()) return 0;
    unsigned char c = static_cast<unsigned char>(s_[pos_]);
    if (c < 0x80) return ascii(c) ? 1 : 0;
    return utf8::decode(s_.substr(pos_)).length;
  }

  // One or more characters of the class.
  bool run(AsciiClass ascii) {
    size_t start = pos_;
    while (size_t n = classChar(ascii)) pos_ += n;
    return pos_ != start;
  }

  // End of one FWS starting at `pos`, or `pos` itself when there is none.
  // A fold (CRLF) counts only when white space follows it.
  size_t fwsEnd(size_t pos) const {
    size_t p = pos;
    while (p < s_.size() && isWsp(s_[p])) ++p;
    if (p + 2 < s_.size() && s_[p] == '\r' && s_[p + 1] == '\n' && isWsp(s_[p + 2])) {
      p += 2;
      while (p < s_.size() && isWsp(s_[p])) ++p;
    }
    return p;
  }

  // Skips an optional CFWS. A CFWS holds at most one fold between two
  // comments; a second fold right after the first is left for the next CFWS
  // (or for the caller to reject). False only for a malformed comment.
  bool skipCfws() {
    bool afterFws = false;
    for (;;) {
      size_t end = fwsEnd(pos_);
      if (end != pos_) {
        if (afterFws) return true;
        pos_ = end;
        afterFws = true;
      } else if (pos_ < s_.size() && s_[pos_] == '(') {
        if (!comment()) return false;
        afterFws = false;
      } else {
        return true;
      }
    }
  }

  // "\" followed by VCHAR or WSP (non-ASCII counts as VCHAR).
  bool quotedPair() {
    ++pos_;  // '\'
    if (atEnd()) return false;
    if (isWsp(s_[pos_])) {
      ++pos_;
      return true;
    }
    size_t n = classChar(isVcharAscii);
    pos_ += n;
    return n != 0;
  }

  // comment = "(" *([FWS] ccontent) [FWS] ")", ccontent = ctext /
  // quoted-pair / comment. Whether the last thing seen was a FWS only
  // matters within one nesting level, and both '(' and ')' end that, so a
  // depth counter is all the state needed.
  bool comment() {
    size_t depth = 0;
    bool afterFws = false;
    while (!atEnd()) {
      char c = s_[pos_];
      if (c == '(') {
        ++depth;
        ++pos_;
        afterFws = false;
      } else if (c == ')') {
        ++pos_;
        afterFws = false;
        if (--depth == 0) return true;
      } else if (c == '\\') {
        if (!quotedPair()) return false;
        afterFws = false;
      } else if (size_t end = fwsEnd(pos_); end != pos_) {
        if (afterFws) return false;
        pos_ = end;
        afterFws = true;
      } else if (size_t n = classChar(isCtextAscii)) {
        pos_ += n;
        afterFws = false;
      } else {
        return false;
      }
    }
    return false;  // not closed
  }

  // DQUOTE *([FWS] qcontent) [FWS] DQUOTE, at the opening quote.
  bool quotedString() {
    ++pos_;
    bool afterFws = false;
    while (!atEnd()) {
      char c = s_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c == '\\') {
        if (!quotedPair()) return false;
        afterFws = false;
      } else if (size_t end = fwsEnd(pos_); end != pos_) {
        if (afterFws) return false;
        pos_ = end;
        afterFws = true;
      } else if (size_t n = classChar(isQtextAscii)) {
        pos_ += n;
        afterFws = false;
      } else {
        return false;
      }
    }
    return false;
  }

  // "[" *([FWS] dtext) [FWS] "]", at the opening bracket.
  bool domainLiteral() {
    ++pos_;
    bool afterFws = false;
    while (!atEnd()) {
      if (s_[pos_] == ']') {
        ++pos_;
        return true;
      }
      if (size_t end = fwsEnd(pos_); end != pos_) {
        if (afterFws) return false;
        pos_ = end;
        afterFws = true;
      } else if (size_t n = classChar(isDtextAscii)) {
        pos_ += n;
        afterFws = false;
      } else {
        return false;
      }
    }
    return false;
  }

  // 1*atext *("." 1*atext)
  bool dotAtomText() {
    if (!run(isAtextAscii)) return false;
    while (take('.')) {
      if (!run(isAtextAscii)) return false;
    }
    return true;
  }

  bool addrSpec() {
    if (!skipCfws()) return false;
    bool local = pos_ < s_.size() && s_[pos_] == '"' ? quotedString() : dotAtomText();
    if (!local || !skipCfws() || !take('@') || !skipCfws()) return false;
    bool domain = pos_ < s_.size() && s_[pos_] == '[' ? domainLiteral() : dotAtomText();
    return domain && skipCfws();
  }

  std::string_view s_;
  size_t pos_ = 0;
};

}  // namespace

bool isMailbox(std::string_view text) {
  MailboxParser parser(text);
  return parser.parseAddrSpecOnly() || parser.parseNameAddr();
}

}  // namespace vmfv::formats::internal
