// The platform's own code page 936 conversion of one character, as gbk.h
// describes it: each call asks the system, so GbkBytes keeps the answers.
#ifndef QORVAN_TOOLS_QVDICT_GBK_CONVERSION_H
#define QORVAN_TOOLS_QVDICT_GBK_CONVERSION_H

namespace qvdict::rules {

int ConvertedGbkBytes(char32_t c);

}  // namespace qvdict::rules

#endif
