// The real tables beside the checkout (../shared/corpus, corpus2 and corpus-dbc), one
// folder per project they came from.  Tests over every table run once per
// part: a project folder, or a slice of one that holds many tables, so that
// each part stays short, also under the sanitizers, as the corpora grow.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace ostrane::test {

struct CorpusPart {
    std::string Corpus;              // the corpus folder
    std::string Name;                // the test name: corpus, project folder, slice
    std::vector<std::string> Tables; // paths relative to Corpus, sorted
    bool Missing = false;            // the corpus folder is not there
};

// The parts of the corpora named (both corpora of tables unless told; the
// database containers of corpus-dbc hold tables too), in order; a missing
// corpus is one part that says so, so that its tests skip with the reason.
std::vector<CorpusPart> CorpusParts(const std::vector<std::string>& corpora = {
                                        OSTRANE_CORPUS_DIR, OSTRANE_CORPUS2_DIR});
// The parts of all three corpora.
std::vector<CorpusPart> AllCorpusParts();

// For a parameterized test over the parts: INSTANTIATE_TEST_SUITE_P(Corpus,
// X, ::testing::ValuesIn(CorpusParts()), CorpusPartName).

std::string CorpusPartName(const ::testing::TestParamInfo<CorpusPart>& info);

// Whether python3 is on the PATH (the tests that read outputs back with
// Python's own readers skip without it).
bool HasPython();

// A test over the parts whose outputs Python reads back: it skips, saying
// why, when the corpus or python3 is missing.
class PythonCorpusTest : public ::testing::TestWithParam<CorpusPart> {
protected:
    void SetUp() override;
};
void PrintTo(const CorpusPart& part, std::ostream* out);

} // namespace ostrane::test
