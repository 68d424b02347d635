#pragma once

// A PDF's document properties, carried as one from the front ends to the
// writer. An empty one is left out of the document.

#include <QString>

struct DocumentProperties {
    QString title, author, subject, keywords, creator, producer;
};
