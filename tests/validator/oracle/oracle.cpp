/*
 * Compiles the schema, loads the document and walks both trees on a separate thread, then formats
 * the outcome as text. One job struct carries the inputs to that thread and the text back; it
 * lives on the caller's stack, so the join must come before the text is read.
 */
#include "validator/oracle/oracle.h"

#include <pthread.h>

#include <memory>

#include "validation/compiler/compile.h"
#include "validation/formats/format_check.h"
#include "validation/json/value.h"
#include "report/catalogue.h"
#include "report/report.h"
#include "validation/sources/loader.h"
#include "validator/oracle/walker.h"

namespace vmfv::oracle {
namespace {

struct Job {
  std::string_view schemaSource;
  std::string_view documentSource;
  const FileSystem& fs;
  sources::HttpClient& http;
  std::string text;
};

// The schema goes first, so when both sources are bad only the schema's failure is reported.
void run(Job& job) {
  sources::SourceLoader loader(job.fs, job.http, report::httpBadStatusText);
  report::Outcome outcome;
  Result<std::unique_ptr<compiler::CompiledSchema>> schema = compiler::compileSchema(job.schemaSource, loader);
  if (!schema.ok()) {
    outcome.failed = true;
    outcome.failure = schema.message();
    job.text = report::formatReport(outcome);
    return;
  }
  Result<std::unique_ptr<json::Document>> document = loader.load(job.documentSource);
  if (!document.ok()) {
    outcome.failed = true;
    outcome.failure = document.message();
    job.text = report::formatReport(outcome);
    return;
  }
  Walker walker;
  outcome.result = walker.validateRoot(schema.value()->root(), document.value()->root());
  // An aborted walk may already have recorded errors; a fresh outcome drops them, leaving just the
  // failure.
  if (walker.aborted()) {
    outcome = report::Outcome{};
    outcome.failed = true;
    outcome.failure = walker.failure();
  }
  job.text = report::formatReport(outcome);
}

void* runThread(void* arg) {
  run(*static_cast<Job*>(arg));
  return nullptr;
}

}  // namespace

std::string report(std::string_view schemaSource, std::string_view documentSource,
                   const FileSystem& fs, sources::HttpClient& http) {
  formats::initFormats();
  Job job{schemaSource, documentSource, fs, http, {}};
  // The tree walk recurses per level like the tool's own walk: give it the
  // same large stack.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // 512 << 20 is 536,870,912 bytes, or 512 MiB.
  pthread_attr_setstacksize(&attr, size_t{512} << 20);
  pthread_t thread;
  if (pthread_create(&thread, &attr, runThread, &job) == 0) {
    pthread_join(thread, nullptr);
  } else {
    // Without a thread the walk runs on the caller's own stack, which then limits its depth.
    run(job);
  }
  pthread_attr_destroy(&attr);
  return job.text;
}

}  // namespace vmfv::oracle
