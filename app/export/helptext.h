#pragma once

#include <QString>

// The separator help: the rules for typing a table and a worked example drawn with the given
// separator. The two sentences that name the caret keep it whatever the separator is.
QString separatorHelpText(const QString &separator);
