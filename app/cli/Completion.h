// The bash completion of vidlet-convert, written from the tool's option table, so it offers
// exactly the options and values the tool takes.
#pragma once

#include <QString>

// A bash script that registers the completion for the command "vidlet-convert".
QString bashCompletion();
