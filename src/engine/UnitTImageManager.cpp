#include "engine/UnitTImageManager.h"

#include "imaging/WorkingPicture.h"

#include <QFileInfo>

TQVImageManager::TQVImageManager(ports::IEngineUi& ui, QString appTitle)
    : FUi(ui), FAppTitle(std::move(appTitle)) {}

TQVImageManager::~TQVImageManager() = default;

bool TQVImageManager::Initialize(const QString& skinName) {
    if (!skinName.isEmpty() && QFileInfo(skinName).isFile())
        FSkinName = skinName;
    return true;
}
