#include "scene3d/World.h"
