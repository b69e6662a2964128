// The engine core's file manager as the resource readers reach it when the
// caller names none (the JPEG reader on a bare handle, the panorama codec, the
// string table). The core sets it at its creation and clears it at its end.
#pragma once

class CFileManager;

void SetReaderFileManager(CFileManager* files);
CFileManager* GetReaderFileManager();
