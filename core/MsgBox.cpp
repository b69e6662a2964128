#include "core/MsgBox.h"

void CMsgBox::Release() { }

void CMsgBox::Refresh() { }
