/*
 * Defines the imaging log category; messages below warning level stay silent until a logging rule
 * enables them.
 */
#include "imaging/ImagingLog.h"

Q_LOGGING_CATEGORY(lcImaging, "lumora.imaging", QtWarningMsg)
