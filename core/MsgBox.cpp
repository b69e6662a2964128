#include "core/MsgBox.h"

void CMsgBox::Release() { }

void CMsgBox::Refresh() { }

void CMsgBox::Update(uint32_t) { }

void CMsgBox::Draw() { }
