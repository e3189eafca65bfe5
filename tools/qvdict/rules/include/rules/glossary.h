// The team's glossary, mes_chs/glossary.csv: UTF-8 CSV whose header names
// the columns term and translation (and perhaps note, and others, ignored);
// a term's accepted translations are separated by '|':
//
//   term,translation,note
//   アリス,爱丽丝|艾莉丝,the heroine
//
// The game lists only *.txt files, so it never reads the glossary.
#ifndef QORVAN_TOOLS_QVDICT_GLOSSARY_H
#define QORVAN_TOOLS_QVDICT_GLOSSARY_H

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/diagnostic.h"

namespace qvdict::rules {

constexpr char kGlossaryFileName[] = "glossary.csv";  // in the comparison folder

struct GlossaryTerm {
    std::string term;
    std::vector<std::string> translations;
    std::string note;
};

struct Glossary {
    std::vector<GlossaryTerm> terms;

    // The terms text holds, in the glossary's order.
    std::vector<const GlossaryTerm*> TermsIn(std::string_view text) const;
};

// The glossary of bytes; rows it cannot use are left out, each a problem.
Glossary ParseGlossary(const std::string& bytes, std::vector<base::Diagnostic>* problems);

// The game folder's glossary; none (and no problem) without the file.
Glossary ReadGlossary(const std::filesystem::path& gameDir, std::vector<base::Diagnostic>* problems);
std::filesystem::path GlossaryPath(const std::filesystem::path& gameDir);

}  // namespace qvdict::rules

#endif
