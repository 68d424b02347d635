#pragma once

#include <QLoggingCategory>

// Decoder messages (library warnings and errors) go here, off by default.
Q_DECLARE_LOGGING_CATEGORY(lcImaging)
