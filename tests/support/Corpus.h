// The real tables beside the checkout (../shared/corpus and corpus2), one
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

// The parts of both corpora, in order; a missing corpus is one part that
// says so, so that its tests skip with the reason.
std::vector<CorpusPart> CorpusParts();
// The same with the tables of database containers (../shared/corpus-dbc).
std::vector<CorpusPart> AllCorpusParts();

// For a parameterized test over the parts: INSTANTIATE_TEST_SUITE_P(Corpus,
// X, ::testing::ValuesIn(CorpusParts()), CorpusPartName).

std::string CorpusPartName(const ::testing::TestParamInfo<CorpusPart>& info);
void PrintTo(const CorpusPart& part, std::ostream* out);

} // namespace ostrane::test
