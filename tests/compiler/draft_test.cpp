/*
 * Checks how a schema's root value is mapped to a draft, and how drafts relate to their
 * meta-schema addresses and to each other in rank. The first test decodes each document and hands
 * its root to declaredDraft, folding failure, no draft and a draft into one string so that a
 * single table can hold them. The second calls the address and rank functions directly, without a
 * document.
 */
#include "validation/compiler/draft.h"

#include <gtest/gtest.h>

#include "validation/json/value.h"

namespace vmfv::compiler {
namespace {

TEST(DeclaredDraft, FromTheTextFormOfSchema) {
  struct Case {
    const char* document;
    const char* expected;  // "4", "6", "7", "none", or the failure
  };
  // An address that parses but matches no draft, such as draft-05, succeeds with "none". Failure
  // is kept for a root that is neither object nor boolean, a $schema that is not a string, and an
  // address that does not parse. An empty fragment is ignored, so "schema#" and "schema" both give
  // "4", while "#/definitions" gives "none".
  const Case cases[] = {
      {"true", "none"},
      {"{}", "none"},
      {R"({"$schema": "http://json-schema.org/draft-04/schema#"})", "4"},
      {R"({"$schema": "http://json-schema.org/draft-04/schema"})", "4"},
      {R"({"$schema": "http://json-schema.org/draft-06/schema#"})", "6"},
      {R"({"$schema": "http://json-schema.org/draft-07/schema"})", "7"},
      {R"({"$schema": "HTTP://json-schema.org/draft-07/schema#"})", "7"},  // the scheme is case-blind
      {R"({"$schema": "https://json-schema.org/draft-07/schema#"})", "none"},
      {R"({"$schema": "http://Json-Schema.org/draft-07/schema#"})", "none"},
      {R"({"$schema": "http://json-schema.org/draft-07/schema/"})", "none"},
      {R"({"$schema": "http://json-schema.org/draft-07/schema#/definitions"})", "none"},
      {R"({"$schema": "http://json-schema.org/draft-05/schema#"})", "none"},
      {R"({"$schema": "http://json-schema.org/schema#"})", "none"},
      {R"({"$schema": ""})", "none"},
      {"[]", "schema is invalid"},
      {"null", "schema is invalid"},
      {"0", "schema is invalid"},
      {R"("http://json-schema.org/draft-07/schema#")", "schema is invalid"},
      {R"({"$schema": null})", "$schema must be of type string"},
      {R"({"$schema": ["http://json-schema.org/draft-07/schema#"]})", "$schema must be of type string"},
      {R"({"$schema": "http://host:port/"})", R"(parse "http://host:port/": invalid port ":port" after host)"},
      {R"({"$schema": "http://[::1/"})", R"(parse "http://[::1/": missing ']' in host)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    auto document = json::decode(c.document);
    ASSERT_TRUE(document.ok()) << document.message();
    Result<std::optional<Draft>> draft = declaredDraft(document.value()->root());
    // Only a view, so the text it refers to must live until the comparison below.
    std::string_view got;
    if (!draft.ok()) {
      got = draft.message();
    } else if (!draft.value()) {
      got = "none";
    } else {
      got = *draft.value() == Draft::kDraft4 ? "4" : *draft.value() == Draft::kDraft6 ? "6" : "7";
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST(DeclaredDraft, AddressesAndRanks) {
  for (Draft d : {Draft::kDraft4, Draft::kDraft6, Draft::kDraft7}) {
    EXPECT_EQ(draftForAddress(metaSchemaAddress(d)), d);
  }
  // The combined draft has no address of its own, which is why the loop leaves it out.
  EXPECT_EQ(metaSchemaAddress(Draft::kCombined), "");
  // The lookup does not drop an empty fragment, though declaredDraft accepts one.
  EXPECT_FALSE(draftForAddress("http://json-schema.org/draft-07/schema#").has_value());

  EXPECT_FALSE(isDraft6OrLater(Draft::kDraft4));
  EXPECT_TRUE(isDraft6OrLater(Draft::kDraft6));
  EXPECT_FALSE(isDraft7OrLater(Draft::kDraft6));
  EXPECT_TRUE(isDraft7OrLater(Draft::kDraft7));
  EXPECT_TRUE(isDraft7OrLater(Draft::kCombined));
}

}  // namespace
}  // namespace vmfv::compiler
