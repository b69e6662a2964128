// The names of the rasteriser's routine records, in table order, the kind of each
// group of records, and the state word and twin flag of each record, read from its
// name. Everything here is a constant expression: the span files instantiate their
// routines from the same words the table carries.
#pragma once

#include "raster/Raster.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace raster_names {

// Processor-specific names are stored without the trailing blanks some carry: nothing reads them.
inline constexpr const char* kNames[RASTER_ROUTINE_COUNT] = {
    // 0-4, kind 0x0601
    "wireframe", "Zi32b15C", "Zi32b32C", "Zi32FlatC", "FlatC",
    // 5-5, kind 0x2001
    "ShadowFlatC",
    // 6-101, kind 0x0601
    "Texture8Linear1516C", "Texture8LinearOpacity1516C", "Texture8LinearGouraudmono1516C",
    "Texture8LinearOpacityGouraudmono1516C", "Texture8LinearAddTransparency1516C",
    "Texture8LinearSrcSubDestTransparency1516C", "Texture8LinearDestSubSrcTransparency1516C",
    "Texture8LinearAddVarTransparency1516C", "Texture8LinearSrcSubDestVarTransparency1516C",
    "Texture8LinearDestSubSrcVarTransparency1516C", "Texture8LinearVarTransparencyGouraudmono1516C",
    "Texture8LinearVarTransparencyOpacityGouraudmono1516C", "Texture8FastPerspective1516C",
    "Texture8FastPerspectiveOpacity1516C", "Texture8FastPerspectiveGouraudmono1516C",
    "Texture8FastPerspectiveOpacityGouraudmono1516C", "Texture8FastPerspectiveAddTransparency1516C",
    "Texture8FastPerspectiveSrcSubDestTransparency1516C", "Texture8FastPerspectiveDestSubSrcTransparency1516C",
    "Texture8FastPerspectiveAddVarTransparency1516C", "Texture8FastPerspectiveSrcSubDestVarTransparency1516C",
    "Texture8FastPerspectiveDestSubSrcVarTransparency1516C", "Texture8FastPerspectiveVarTransparencyGouraudmono1516C",
    "Texture8FastPerspectiveVarTransparencyOpacityGouraudmono1516C", "Zi32Texture8Linear1516C",
    "Zi32Texture8LinearOpacity1516C", "Zi32Texture8LinearGouraudmono1516C",
    "Zi32Texture8LinearOpacityGouraudmono1516C", "Zi32Texture8LinearAddTransparency1516C",
    "Zi32Texture8LinearSrcSubDestTransparency1516C", "Zi32Texture8LinearDestSubSrcTransparency1516C",
    "Zi32Texture8LinearAddVarTransparency1516C", "Zi32Texture8LinearSrcSubDestVarTransparency1516C",
    "Zi32Texture8LinearDestSubSrcVarTransparency1516C", "Zi32Texture8LinearVarTransparencyGouraudmono1516C",
    "Zi32Texture8LinearVarTransparencyOpacityGouraudmono1516C", "Zi32Texture8FastPerspective1516C",
    "Zi32Texture8FastPerspectiveOpacity1516C", "Zi32Texture8FastPerspectiveGouraudmono1516C",
    "Zi32Texture8FastPerspectiveOpacityGouraudmono1516C", "Zi32Texture8FastPerspectiveAddTransparency1516C",
    "Zi32Texture8FastPerspectiveSrcSubDestTransparency1516C",
    "Zi32Texture8FastPerspectiveDestSubSrcTransparency1516C", "Zi32Texture8FastPerspectiveAddVarTransparency1516C",
    "Zi32Texture8FastPerspectiveSrcSubDestVarTransparency1516C",
    "Zi32Texture8FastPerspectiveDestSubSrcVarTransparency1516C", "Zi32Texture8FastPerspectiveVarTransparency1516C",
    "Zi32Texture8FastPerspectiveVarTransparencyOpacity1516C", "Texture1516Linear1516C",
    "Texture1516LinearOpacity1516C", "Texture1516LinearGouraudmono1516C", "Texture1516LinearOpacityGouraudmono1516C",
    "Texture1516LinearAddTransparency1516C", "Texture1516LinearSrcSubDestTransparency1516C",
    "Texture1516LinearDestSubSrcTransparency1516C", "Texture1516LinearAddVarTransparencyGouraudmono1516C",
    "Texture1516LinearSrcSubDestVarTransparencyGouraudmono1516C",
    "Texture1516LinearDestSubSrcVarTransparencyGouraudmono1516C", "Texture1516LinearVarTransparencyGouraudmono1516C",
    "Texture1516LinearVarTransparencyOpacityGouraudmono1516C", "Texture1516FastPerspective1516C",
    "Texture1516FastPerspectiveOpacity1516C", "Texture1516FastPerspectiveGouraudmono1516C",
    "Texture1516FastPerspectiveOpacityGouraudmono1516C", "Texture1516FastPerspectiveAddTransparency1516C",
    "Texture1516FastPerspectiveSrcSubDestTransparency1516C", "Texture1516FastPerspectiveDestSubSrcTransparency1516C",
    "Texture1516FastPerspectiveAddVarTransparencyGouraudmono1516C",
    "Texture1516FastPerspectiveSrcSubDestVarTransparencyGouraudmono1516C",
    "Texture1516FastPerspectiveDestSubSrcVarTransparencyGouraudmono1516C",
    "Texture1516FastPerspectiveVarTransparencyGouraudmono1516C",
    "Texture1516FastPerspectiveVarTransparencyOpacityGouraudmono1516C", "Zi32Texture1516Linear1516C",
    "Zi32Texture1516LinearOpacity1516C", "Zi32Texture1516LinearGouraudmono1516C",
    "Zi32Texture1516LinearOpacityGouraudmono1516C", "Zi32Texture1516LinearAddTransparency1516C",
    "Zi32Texture1516LinearSrcSubDestTransparency1516C", "Zi32Texture1516LinearDestSubSrcTransparency1516C",
    "Zi32Texture1516LinearAddVarTransparencyGouraudmono1516C",
    "Zi32Texture1516LinearSrcSubDestVarTransparencyGouraudmono1516C",
    "Zi32Texture1516LinearDestSubSrcVarTransparencyGouraudmono1516C",
    "Zi32Texture1516LinearVarTransparencyGouraudmono1516C",
    "Zi32Texture1516LinearVarTransparencyOpacityGouraudmono1516C", "Zi32Texture1516FastPerspective1516C",
    "Zi32Texture1516FastPerspectiveOpacity1516C", "Zi32Texture1516FastPerspectiveGouraudmono1516C",
    "Zi32Texture1516FastPerspectiveOpacityGouraudmono1516C", "Zi32Texture1516FastPerspectiveAddTransparency1516C",
    "Zi32Texture1516FastPerspectiveSrcSubDestTransparency1516C",
    "Zi32Texture1516FastPerspectiveDestSubSrcTransparency1516C",
    "Zi32Texture1516FastPerspectiveAddVarTransparencyGouraudmono1516C",
    "Zi32Texture1516FastPerspectiveSrcSubDestVarTransparencyGouraudmono1516C",
    "Zi32Texture1516FastPerspectiveDestSubSrcVarTransparencyGouraudmono1516C",
    "Zi32Texture1516FastPerspectiveVarTransparencyGouraudmono1516C",
    "Zi32Texture1516FastPerspectiveVarTransparencyOpacityGouraudmono1516C",
    // 102-117, kind 0x1001
    "Texture32Linear32C", "Texture32LinearOpacity32C", "Texture32LinearGouraudmono32C",
    "Texture32LinearOpacityGouraudmono32C", "Texture32FastPerspective32C", "Texture32FastPerspectiveOpacity32C",
    "Texture32FastPerspectiveGouraudmono32C", "Texture32FastPerspectiveOpacityGouraudmono32C",
    "Zi32Texture32Linear32C", "Zi32Texture32LinearOpacity32C", "Zi32Texture32LinearGouraudmono32C",
    "Zi32Texture32LinearOpacityGouraudmono32C", "Zi32Texture32FastPerspective32C",
    "Zi32Texture32FastPerspectiveOpacity32C", "Zi32Texture32FastPerspectiveGouraudmono32C",
    "Zi32Texture32FastPerspectiveOpacityGouraudmono32C",
    // 118-133, kind 0x0801
    "Texture32Linear24C", "Texture32LinearOpacity24C", "Texture32LinearGouraudmono24C",
    "Texture32LinearOpacityGouraudmono24C", "Texture32FastPerspective24C", "Texture32FastPerspectiveOpacity24C",
    "Texture32FastPerspectiveGouraudmono24C", "Texture32FastPerspectiveOpacityGouraudmono24C",
    "Zi32Texture32Linear24C", "Zi32Texture32LinearOpacity24C", "Zi32Texture32LinearGouraudmono24C",
    "Zi32Texture32LinearOpacityGouraudmono24C", "Zi32Texture32FastPerspective24C",
    "Zi32Texture32FastPerspectiveOpacity24C", "Zi32Texture32FastPerspectiveGouraudmono24C",
    "Zi32Texture32FastPerspectiveOpacityGouraudmono24C",
    // 134-135, kind 0x0610
    "Zi32b15AsmMMX3", "Zi32b32AsmMMX3",
    // 136-136, kind 0x2010
    "ShadowFlatK63D",
    // 137-240, kind 0x0610
    "Zi32Texture8LinearGouraudmono1516K63D", "Zi32Texture8FastPerspectiveGouraudmono1516K63D",
    "Zi32Texture8LinearOpacityGouraudmono1516K63D", "Zi32Texture8FastPerspectiveOpacityGouraudmono1516K63D",
    "Zi32Texture8LinearAddTransparency1516K63D", "Zi32Texture8FastPerspectiveAddTransparency1516K63D",
    "Zi32Texture8LinearVarTransparencyGouraudmono1516K63D",
    "Zi32Texture8FastPerspectiveVarTransparencyGoudmono1516K63D",
    "Zi32Texture8LinearVarTransparencyOpacityGouraudmono1516K63D",
    "Zi32Texture8FastPerspectiveVarTransparencyOpacityGoudm156K6", "Zi32Texture8Linear1516K63D",
    "Zi32Texture8FastPerspective1516K63D", "Zi32Texture8LinearOpacity1516K63D",
    "Zi32Texture8FastPerspectiveOpacity1516K63D", "Zi32Texture8LinearAddTransparencyGouraudmono1516K63D",
    "Zi32Texture8FastPerspectiveAddTransparencyGoudmono1516K63D", "Zi32Texture8LinearSrcSubDestTransparency1516K63D",
    "Zi32Texture8FastPerspectiveSrcSubDestTransparency1516K63D", "Zi32Texture8LinearDestSubSrcTransparency1516K63D",
    "Zi32Texture8FastPerspectiveDestSubSrcTransparency1516K63D", "Zi32Texture8LinearAddVarTransparency1516K63D",
    "Zi32Texture8FastPerspectiveAddVarTransparency1516K63D", "Zi32Texture8LinearSrcSubDestVarTransparency1516K63D",
    "Zi32Texture8FastPerspectiveSrcSubDestVarTransparency1516II",
    "Zi32Texture8LinearDestSubSrcVarTransparency1516K63D",
    "Zi32Texture8FastPerspectiveDestSubSrcVarTransparency1516II", "Texture8LinearAddVarTransparency1516K63D",
    "Texture8FastPerspectiveAddVarTransparency1516K63D", "Texture8LinearSrcSubDestVarTransparency1516K63D",
    "Texture8FastPerspectiveSrcSubDestVarTransparency1516K63D", "Texture8LinearDestSubSrcVarTransparency1516K63D",
    "Texture8FastPerspectiveDestSubSrcVarTransparency1516K63D", "Texture8LinearGouraudmono1516K63D",
    "Texture8FastPerspectiveGouraudmono1516K63D", "Texture8LinearGouraudmonoOpacity1516K63D",
    "Texture8FastPerspectiveOpacityGouraudmono1516K63D", "Texture8LinearAddTransparency1516K63D",
    "Texture8FastPerspectiveAddTransparency1516K63D", "Texture8LinearVarTransparencyGouraudmono1516K63D",
    "Texture8FastPerspectiveVarTransparencyGouraudmono1516K63D",
    "Texture8LinearVarTransparencyOpacityGouraudmono1516K63D",
    "Texture8FastPerspectiveVarTransparencyOpacityGourdmon5K63D", "Texture8Linear1516K63D",
    "Texture8FastPerspective1516K63D", "Texture8LinearOpacity1516K63D", "Texture8FastPerspectiveOpacity1516K63D",
    "Texture8LinearAddTransparencyGouraudmono1516K63D", "Texture8FastPerspectiveAddTransparencyGouraudmono1516K63D",
    "Texture8LinearSrcSubDestTransparency1516K63D", "Texture8FastPerspectiveSrcSubDestTransparency1516K63D",
    "Texture8LinearDestSubSrcTransparency1516K63D", "Texture8FastPerspectiveDestSubSrcTransparency1516K63D",
    "Zi32Texture16LinearGouraudmono1516K63D", "Zi32Texture16FastPerspectiveGouraudmono1516K63D",
    "Zi32Texture16LinearOpacityGouraudmono1516K63D", "Zi32Texture16FastPerspectiveOpacityGouraudmono1516K63D",
    "Zi32Texture16LinearAddTransparency1516K63D", "Zi32Texture16FastPerspectiveAddTransparency1516K63D",
    "Zi32Texture16LinearVarTransparencyGouraudmono1516K63D",
    "Zi32Texture16FastPerspectiveVarTransparencyGoudmono1516K63D",
    "Zi32Texture16LinearVarTransparencyOpacityGouraudmono1516II",
    "Zi32Texture16FastPerspectiveVarTransparencyOpacitGoudm156K6", "Zi32Texture16Linear1516K63D",
    "Zi32Texture16FastPerspective1516K63D", "Zi32Texture16LinearOpacity1516K63D",
    "Zi32Texture16FastPerspectiveOpacity1516K63D", "Zi32Texture16LinearAddTransparencyGouraudmono1516K63D",
    "Zi32Texture16FastPerspectiveAddTransparencyGoudmono1516II", "Zi32Texture16LinearSrcSubDestTransparency1516K63D",
    "Zi32Texture16FastPerspectiveSrcSubDestTransparency1516K63D", "Zi32Texture16LinearDestSubSrcTransparency1516K63D",
    "Zi32Texture16FastPerspectiveDestSubSrcTransparency1516K63D", "Zi32Texture16LinearAddVarTransparency1516K63D",
    "Zi32Texture16FastPerspectiveAddVarTransparency1516K63D", "Zi32Texture16LinearSrcSubDestVarTransparency1516K63D",
    "Zi32Texture16FastPerspectiveSrcSubDestVarTransparency1516K6",
    "Zi32Texture16LinearDestSubSrcVarTransparency1516K63D",
    "Zi32Texture16FastPerspectiveDestSubSrcVarTransparency1516K6", "Texture16LinearAddVarTransparency1516K63D",
    "Texture16FastPerspectiveAddVarTransparency1516K63D", "Texture16LinearSrcSubDestVarTransparency1516K63D",
    "Texture16FastPerspectiveSrcSubDestVarTransparency1516K63D", "Texture16LinearDestSubSrcVarTransparency1516K63D",
    "Texture16FastPerspectiveDestSubSrcVarTransparency1516K63D", "Texture16LinearGouraudmono1516K63D",
    "Texture16FastPerspectiveGouraudmono1516K63D", "Texture16LinearGouraudmonoOpacity1516K63D",
    "Texture16FastPerspectiveOpacityGouraudmono1516K63D", "Texture16LinearAddTransparency1516K63D",
    "Texture16FastPerspectiveAddTransparency1516K63D", "Texture16LinearVarTransparencyGouraudmono1516K63D",
    "Texture16FastPerspectiveVarTransparencyGouraudmono1516K63D",
    "Texture16LinearVarTransparencyOpacityGouraudmono1516K63D",
    "Texture16FastPerspectiveVarTransparencyOpacityGourdmon5K63D", "Texture16Linear1516K63D",
    "Texture16FastPerspective1516K63D", "Texture16LinearOpacity1516K63D", "Texture16FastPerspectiveOpacity1516K63D",
    "Texture16LinearAddTransparencyGouraudmono1516K63D", "Texture16FastPerspectiveAddTransparencyGouraudmono1516K63D",
    "Texture16LinearSrcSubDestTransparency1516K63D", "Texture16FastPerspectiveSrcSubDestTransparency1516K63D",
    "Texture16LinearDestSubSrcTransparency1516K63D", "Texture16FastPerspectiveDestSubSrcTransparency1516K63D",
    // 241-256, kind 0x1010
    "Texture32Linear32AsmK63D", "Texture32LinearOpacity32AsmK63D", "Texture32LinearGouraudmono32AsmK63D",
    "Texture32LinearOpacityGouraudmono32AsmK63D", "Texture32FastPerspective32AsmK63D",
    "Texture32FastPerspectiveOpacity32AsmK63D", "Texture32FastPerspectiveGouraudmono32AsmK63D",
    "Texture32FastPerspectiveOpacityGouraudmono32AsmK63D", "Zi32Texture32Linear32AsmK63D",
    "Zi32Texture32LinearOpacity32AsmK63D", "Zi32Texture32LinearGouraudmono32AsmK63D",
    "Zi32Texture32LinearOpacityGouraudmono32AsmK63D", "Zi32Texture32FastPerspective32AsmK63D",
    "Zi32Texture32FastPerspectiveOpacity32AsmK63D", "Zi32Texture32FastPerspectiveGouraudmono32AsmK63D",
    "Zi32Texture32FastPerspectiveOpacityGouraudmono32AsmK63D",
    // 257-272, kind 0x0810
    "Texture32Linear24AsmK63D", "Texture32LinearOpacity24AsmK63D", "Texture32LinearGouraudmono24AsmK63D",
    "Texture32LinearOpacityGouraudmono24AsmK63D", "Texture32FastPerspective24AsmK63D",
    "Texture32FastPerspectiveOpacity24AsmK63D", "Texture32FastPerspectiveGouraudmono24AsmK63D",
    "Texture32FastPerspectiveOpacityGouraudmono24AsmK63D", "Zi32Texture32Linear24AsmK63D",
    "Zi32Texture32LinearOpacity24AsmK63D", "Zi32Texture32LinearGouraudmono24AsmK63D",
    "Zi32Texture32LinearOpacityGouraudmono24AsmK63D", "Zi32Texture32FastPerspective24AsmK63D",
    "Zi32Texture32FastPerspectiveOpacity24AsmK63D", "Zi32Texture32FastPerspectiveGouraudmono24AsmK63D",
    "Zi32Texture32FastPerspectiveOpacityGouraudmono24AsmK63D",
    // 273-273, kind 0x2020
    "ShadowFlatP!!!",
    // 274-275, kind 0x0628
    "Zi32b15AsmMMX3", "Zi32b32AsmMMX3",
    // 276-276, kind 0x2008
    "ShadowFlatPII",
    // 277-380, kind 0x0628
    "Zi32Texture8LinearGouraudmono1516II", "Zi32Texture8FastPerspectiveGouraudmono1516II",
    "Zi32Texture8LinearOpacityGouraudmono1516II", "Zi32Texture8FastPerspectiveOpacityGouraudmono1516II",
    "Zi32Texture8LinearAddTransparency1516II", "Zi32Texture8FastPerspectiveAddTransparency1516II",
    "Zi32Texture8LinearVarTransparencyGouraudmono1516II", "Zi32Texture8FastPerspectiveVarTransparencyGoudmono1516II",
    "Zi32Texture8LinearVarTransparencyOpacityGouraudmono1516II",
    "Zi32Texture8FastPerspectiveVarTransparencyOpacityGoudm156II", "Zi32Texture8Linear1516II",
    "Zi32Texture8FastPerspective1516II", "Zi32Texture8LinearOpacity1516II",
    "Zi32Texture8FastPerspectiveOpacity1516II", "Zi32Texture8LinearAddTransparencyGouraudmono1516II",
    "Zi32Texture8FastPerspectiveAddTransparencyGoudmono1516II", "Zi32Texture8LinearSrcSubDestTransparency1516II",
    "Zi32Texture8FastPerspectiveSrcSubDestTransparency1516II", "Zi32Texture8LinearDestSubSrcTransparency1516II",
    "Zi32Texture8FastPerspectiveDestSubSrcTransparency1516II", "Zi32Texture8LinearAddVarTransparency1516II",
    "Zi32Texture8FastPerspectiveAddVarTransparency1516II", "Zi32Texture8LinearSrcSubDestVarTransparency1516II",
    "Zi32Texture8FastPerspectiveSrcSubDestVarTransparency1516II", "Zi32Texture8LinearDestSubSrcVarTransparency1516II",
    "Zi32Texture8FastPerspectiveDestSubSrcVarTransparency1516II", "Texture8LinearAddVarTransparency1516II",
    "Texture8FastPerspectiveAddVarTransparency1516II", "Texture8LinearSrcSubDestVarTransparency1516II",
    "Texture8FastPerspectiveSrcSubDestVarTransparency1516II", "Texture8LinearDestSubSrcVarTransparency1516II",
    "Texture8FastPerspectiveDestSubSrcVarTransparency1516II", "Texture8LinearGouraudmono1516II",
    "Texture8FastPerspectiveGouraudmono1516II", "Texture8LinearGouraudmonoOpacity1516II",
    "Texture8FastPerspectiveOpacityGouraudmono1516II", "Texture8LinearAddTransparency1516II",
    "Texture8FastPerspectiveAddTransparency1516II", "Texture8LinearVarTransparencyGouraudmono1516II",
    "Texture8FastPerspectiveVarTransparencyGouraudmono1516II",
    "Texture8LinearVarTransparencyOpacityGouraudmono1516II",
    "Texture8FastPerspectiveVarTransparencyOpacityGourdmon5II", "Texture8Linear1516II",
    "Texture8FastPerspective1516II", "Texture8LinearOpacity1516II", "Texture8FastPerspectiveOpacity1516II",
    "Texture8LinearAddTransparencyGouraudmono1516II", "Texture8FastPerspectiveAddTransparencyGouraudmono1516II",
    "Texture8LinearSrcSubDestTransparency1516II", "Texture8FastPerspectiveSrcSubDestTransparency1516II",
    "Texture8LinearDestSubSrcTransparency1516II", "Texture8FastPerspectiveDestSubSrcTransparency1516II",
    "Zi32Texture16LinearGouraudmono1516II", "Zi32Texture16FastPerspectiveGouraudmono1516II",
    "Zi32Texture16LinearOpacityGouraudmono1516II", "Zi32Texture16FastPerspectiveOpacityGouraudmono1516II",
    "Zi32Texture16LinearAddTransparency1516II", "Zi32Texture16FastPerspectiveAddTransparency1516II",
    "Zi32Texture16LinearVarTransparencyGouraudmono1516II",
    "Zi32Texture16FastPerspectiveVarTransparencyGoudmono1516II",
    "Zi32Texture16LinearVarTransparencyOpacityGouraudmono1516II",
    "Zi32Texture16FastPerspectiveVarTransparencyOpacitGoudm156II", "Zi32Texture16Linear1516II",
    "Zi32Texture16FastPerspective1516II", "Zi32Texture16LinearOpacity1516II",
    "Zi32Texture16FastPerspectiveOpacity1516II", "Zi32Texture16LinearAddTransparencyGouraudmono1516II",
    "Zi32Texture16FastPerspectiveAddTransparencyGoudmono1516II", "Zi32Texture16LinearSrcSubDestTransparency1516II",
    "Zi32Texture16FastPerspectiveSrcSubDestTransparency1516II", "Zi32Texture16LinearDestSubSrcTransparency1516II",
    "Zi32Texture16FastPerspectiveDestSubSrcTransparency1516II", "Zi32Texture16LinearAddVarTransparency1516II",
    "Zi32Texture16FastPerspectiveAddVarTransparency1516II", "Zi32Texture16LinearSrcSubDestVarTransparency1516II",
    "Zi32Texture16FastPerspectiveSrcSubDestVarTransparency1516II",
    "Zi32Texture16LinearDestSubSrcVarTransparency1516II",
    "Zi32Texture16FastPerspectiveDestSubSrcVarTransparency1516II", "Texture16LinearAddVarTransparency1516II",
    "Texture16FastPerspectiveAddVarTransparency1516II", "Texture16LinearSrcSubDestVarTransparency1516II",
    "Texture16FastPerspectiveSrcSubDestVarTransparency1516II", "Texture16LinearDestSubSrcVarTransparency1516II",
    "Texture16FastPerspectiveDestSubSrcVarTransparency1516II", "Texture16LinearGouraudmono1516II",
    "Texture16FastPerspectiveGouraudmono1516II", "Texture16LinearGouraudmonoOpacity1516II",
    "Texture16FastPerspectiveOpacityGouraudmono1516II", "Texture16LinearAddTransparency1516II",
    "Texture16FastPerspectiveAddTransparency1516II", "Texture16LinearVarTransparencyGouraudmono1516II",
    "Texture16FastPerspectiveVarTransparencyGouraudmono1516II",
    "Texture16LinearVarTransparencyOpacityGouraudmono1516II",
    "Texture16FastPerspectiveVarTransparencyOpacityGourdmon5II", "Texture16Linear1516II",
    "Texture16FastPerspective1516II", "Texture16LinearOpacity1516II", "Texture16FastPerspectiveOpacity1516II",
    "Texture16LinearAddTransparencyGouraudmono1516II", "Texture16FastPerspectiveAddTransparencyGouraudmono1516II",
    "Texture16LinearSrcSubDestTransparency1516II", "Texture16FastPerspectiveSrcSubDestTransparency1516II",
    "Texture16LinearDestSubSrcTransparency1516II", "Texture16FastPerspectiveDestSubSrcTransparency1516II",
    // 381-396, kind 0x1028
    "Texture32Linear32AsmPII", "Texture32LinearOpacity32AsmPII", "Texture32LinearGouraudmono32AsmPII",
    "Texture32LinearOpacityGouraudmono32AsmPII", "Texture32FastPerspective32AsmPII",
    "Texture32FastPerspectiveOpacity32AsmPII", "Texture32FastPerspectiveGouraudmono32AsmPII",
    "Texture32FastPerspectiveOpacityGouraudmono32AsmPII", "Zi32Texture32Linear32AsmPII",
    "Zi32Texture32LinearOpacity32AsmPII", "Zi32Texture32LinearGouraudmono32AsmPII",
    "Zi32Texture32LinearOpacityGouraudmono32AsmPII", "Zi32Texture32FastPerspective32AsmPII",
    "Zi32Texture32FastPerspectiveOpacity32AsmPII", "Zi32Texture32FastPerspectiveGouraudmono32AsmPII",
    "Zi32Texture32FastPerspectiveOpacityGouraudmono32AsmPII",
    // 397-412, kind 0x0828
    "Texture32Linear24AsmPII", "Texture32LinearOpacity24AsmPII", "Texture32LinearGouraudmono24AsmPII",
    "Texture32LinearOpacityGouraudmono24AsmPII", "Texture32FastPerspective24AsmPII",
    "Texture32FastPerspectiveOpacity24AsmPII", "Texture32FastPerspectiveGouraudmono24AsmPII",
    "Texture32FastPerspectiveOpacityGouraudmono24AsmPII", "Zi32Texture32Linear24AsmPII",
    "Zi32Texture32LinearOpacity24AsmPII", "Zi32Texture32LinearGouraudmono24AsmPII",
    "Zi32Texture32LinearOpacityGouraudmono24AsmPII", "Zi32Texture32FastPerspective24AsmPII",
    "Zi32Texture32FastPerspectiveOpacity24AsmPII", "Zi32Texture32FastPerspectiveGouraudmono24AsmPII",
    "Zi32Texture32FastPerspectiveOpacityGouraudmono24AsmPII",
    // 413-517, kind 0x0604
    "Zi32b15AsmMMX3", "Zi32Texture8LinearGouraudmono1516MX", "Zi32Texture8FastPerspectiveGouraudmono1516MX",
    "Zi32Texture8LinearOpacityGouraudmono1516MX", "Zi32Texture8FastPerspectiveOpacityGouraudmono1516MX",
    "Zi32Texture8LinearAddTransparency1516MX", "Zi32Texture8FastPerspectiveAddTransparency1516MX",
    "Zi32Texture8LinearVarTransparencyGouraudmono1516MX", "Zi32Texture8FastPerspectiveVarTransparencyGoudmono1516MX",
    "Zi32Texture8LinearVarTransparencyOpacityGouraudmono1516MX",
    "Zi32Texture8FastPerspectiveVarTransparencyOpacityGoudm156MX", "Zi32Texture8Linear1516MX",
    "Zi32Texture8FastPerspective1516MX", "Zi32Texture8LinearOpacity1516MX",
    "Zi32Texture8FastPerspectiveOpacity1516MX", "Zi32Texture8LinearAddTransparencyGouraudmono1516MX",
    "Zi32Texture8FastPerspectiveAddTransparencyGoudmono1516MX", "Zi32Texture8LinearSrcSubDestTransparency1516MX",
    "Zi32Texture8FastPerspectiveSrcSubDestTransparency1516MX", "Zi32Texture8LinearDestSubSrcTransparency1516MX",
    "Zi32Texture8FastPerspectiveDestSubSrcTransparency1516MX", "Zi32Texture8LinearAddVarTransparency1516MX",
    "Zi32Texture8FastPerspectiveAddVarTransparency1516MX", "Zi32Texture8LinearSrcSubDestVarTransparency1516MX",
    "Zi32Texture8FastPerspectiveSrcSubDestVarTransparency1516MX", "Zi32Texture8LinearDestSubSrcVarTransparency1516MX",
    "Zi32Texture8FastPerspectiveDestSubSrcVarTransparency1516MX", "Texture8LinearAddVarTransparency1516MX",
    "Texture8FastPerspectiveAddVarTransparency1516MX", "Texture8LinearSrcSubDestVarTransparency1516MX",
    "Texture8FastPerspectiveSrcSubDestVarTransparency1516MX", "Texture8LinearDestSubSrcVarTransparency1516MX",
    "Texture8FastPerspectiveDestSubSrcVarTransparency1516MX", "Texture8LinearGouraudmono1516MX",
    "Texture8FastPerspectiveGouraudmono1516MX", "Texture8LinearGouraudmonoOpacity1516MX",
    "Texture8FastPerspectiveOpacityGouraudmono1516MX", "Texture8LinearAddTransparency1516MX",
    "Texture8FastPerspectiveAddTransparency1516MX", "Texture8LinearVarTransparencyGouraudmono1516MX",
    "Texture8FastPerspectiveVarTransparencyGouraudmono1516MX",
    "Texture8LinearVarTransparencyOpacityGouraudmono1516MX",
    "Texture8FastPerspectiveVarTransparencyOpacityGourdmon5MX", "Texture8Linear1516MX",
    "Texture8FastPerspective1516MX", "Texture8LinearOpacity1516MX", "Texture8FastPerspectiveOpacity1516MX",
    "Texture8LinearAddTransparencyGouraudmono1516MX", "Texture8FastPerspectiveAddTransparencyGouraudmono1516MX",
    "Texture8LinearSrcSubDestTransparency1516MX", "Texture8FastPerspectiveSrcSubDestTransparency1516MX",
    "Texture8LinearDestSubSrcTransparency1516MX", "Texture8FastPerspectiveDestSubSrcTransparency1516MX",
    "Zi32Texture16LinearGouraudmono1516MX", "Zi32Texture16FastPerspectiveGouraudmono1516MX",
    "Zi32Texture16LinearOpacityGouraudmono1516MX", "Zi32Texture16FastPerspectiveOpacityGouraudmono1516MX",
    "Zi32Texture16LinearAddTransparency1516MX", "Zi32Texture16FastPerspectiveAddTransparency1516MX",
    "Zi32Texture16LinearVarTransparencyGouraudmono1516MX",
    "Zi32Texture16FastPerspectiveVarTransparencyGoudmono1516MX",
    "Zi32Texture16LinearVarTransparencyOpacityGouraudmono1516MX",
    "Zi32Texture16FastPerspectiveVarTransparencyOpacitGoudm156MX", "Zi32Texture16Linear1516MX",
    "Zi32Texture16FastPerspective1516MX", "Zi32Texture16LinearOpacity1516MX",
    "Zi32Texture16FastPerspectiveOpacity1516MX", "Zi32Texture16LinearAddTransparencyGouraudmono1516MX",
    "Zi32Texture16FastPerspectiveAddTransparencyGoudmono1516MX", "Zi32Texture16LinearSrcSubDestTransparency1516MX",
    "Zi32Texture16FastPerspectiveSrcSubDestTransparency1516MX", "Zi32Texture16LinearDestSubSrcTransparency1516MX",
    "Zi32Texture16FastPerspectiveDestSubSrcTransparency1516MX", "Zi32Texture16LinearAddVarTransparency1516MX",
    "Zi32Texture16FastPerspectiveAddVarTransparency1516MX", "Zi32Texture16LinearSrcSubDestVarTransparency1516MX",
    "Zi32Texture16FastPerspectiveSrcSubDestVarTransparency1516MX",
    "Zi32Texture16LinearDestSubSrcVarTransparency1516MX",
    "Zi32Texture16FastPerspectiveDestSubSrcVarTransparency1516MX", "Texture16LinearAddVarTransparency1516MX",
    "Texture16FastPerspectiveAddVarTransparency1516MX", "Texture16LinearSrcSubDestVarTransparency1516MX",
    "Texture16FastPerspectiveSrcSubDestVarTransparency1516MX", "Texture16LinearDestSubSrcVarTransparency1516MX",
    "Texture16FastPerspectiveDestSubSrcVarTransparency1516MX", "Texture16LinearGouraudmono1516MX",
    "Texture16FastPerspectiveGouraudmono1516MX", "Texture16LinearGouraudmonoOpacity1516MX",
    "Texture16FastPerspectiveOpacityGouraudmono1516MX", "Texture16LinearAddTransparency1516MX",
    "Texture16FastPerspectiveAddTransparency1516MX", "Texture16LinearVarTransparencyGouraudmono1516MX",
    "Texture16FastPerspectiveVarTransparencyGouraudmono1516MX",
    "Texture16LinearVarTransparencyOpacityGouraudmono1516MX",
    "Texture16FastPerspectiveVarTransparencyOpacityGourdmon5MX", "Texture16Linear1516MX",
    "Texture16FastPerspective1516MX", "Texture16LinearOpacity1516MX", "Texture16FastPerspectiveOpacity1516MX",
    "Texture16LinearAddTransparencyGouraudmono1516MX", "Texture16FastPerspectiveAddTransparencyGouraudmono1516MX",
    "Texture16LinearSrcSubDestTransparency1516MX", "Texture16FastPerspectiveSrcSubDestTransparency1516MX",
    "Texture16LinearDestSubSrcTransparency1516MX", "Texture16FastPerspectiveDestSubSrcTransparency1516MX",
};

// A run of consecutive records that share one kind word. Both bounds are inclusive, so a group of
// a single record repeats its number, as { 5, 5, 0x2001 } does.
struct SGroup {
    uint16_t first;
    uint16_t last;
    // The low byte is the processor class that ClassByte extracts, and RASTER_TARGET_MASK selects
    // the target part. Two groups may carry the same kind: records 0 to 4 and 6 to 101 are both
    // 0x0601, split only by the shadow record between them.
    uint32_t kind;
};
// The ranges follow kNames by position, ascend and leave no gap from 0 to 517. A name inserted
// into or removed from kNames shifts every later record, so the bounds from that point on must
// move with it, along with the record numbers written out in PortableException. If they did not,
// the shifted records next to a group border would get the class and target of their neighbours.
inline constexpr SGroup kGroups[] = {
    { 0, 4, 0x0601 },
    { 5, 5, 0x2001 },
    { 6, 101, 0x0601 },
    { 102, 117, 0x1001 },
    { 118, 133, 0x0801 },
    { 134, 135, 0x0610 },
    { 136, 136, 0x2010 },
    { 137, 240, 0x0610 },
    { 241, 256, 0x1010 },
    { 257, 272, 0x0810 },
    { 273, 273, 0x2020 },
    { 274, 275, 0x0628 },
    { 276, 276, 0x2008 },
    { 277, 380, 0x0628 },
    { 381, 396, 0x1028 },
    { 397, 412, 0x0828 },
    { 413, 517, 0x0604 },
};

// Finds a record's kind by scanning the groups in order. The ranges do not overlap, so the first
// hit is the only one: record 138 passes over seven groups and stops at { 137, 240, 0x0610 }.
constexpr uint32_t KindOf(size_t record)
{
    for (const SGroup& g : kGroups)
        if (record >= g.first && record <= g.last)
            return g.kind;
    // Reached only for a record above 517. Zero is the kind of no group, so such a record also
    // gets a class byte of 0.
    return 0;
}

// Consumes one token from the front of the text. The view is passed by reference and moves past
// the token only on a match, so after a failure the caller can try the next spelling at the same
// place. The characters themselves are not copied or changed.
constexpr bool Take(std::string_view& s, std::string_view token)
{
    if (!s.starts_with(token))
        return false;
    s.remove_prefix(token.size());
    return true;
}

// What is left of a name after its state tokens: the target and the class ending.
constexpr bool IsTail(std::string_view s)
{
    // The empty target comes first for names whose ending follows a mode token directly: once
    // "Goudm156" is taken from a name, only "K6", "II" or "MX" is left. The empty target matches
    // every text, but a miss among the endings just moves on to the next target. For "1516K63D"
    // the empty target finds no ending equal to the whole text, and then "1516" leaves "K63D",
    // which is one.
    for (std::string_view target : { "", "1516", "24", "32" }) {
        if (!s.starts_with(target))
            continue;
        std::string_view end = s.substr(target.size());
        // The ending has to equal all that is left, not merely begin it, so a mode token that
        // ParseName failed to recognise ends up here and makes the name fail. An empty rest fails
        // as well, since no ending is empty: a name must close with its class.
        for (std::string_view ending : { "C", "MX", "II", "AsmPII", "K63D", "AsmK63D", "AsmMMX3", "PII", "P!!!", "K6" })
            if (end == ending)
                return true;
    }
    // No pairing of a target and an ending accounts for the whole rest.
    return false;
}

// Result of ParseName. The two members are independent: when parsing stops early, state still
// holds the bits of the tokens read up to then, so it is a complete state word only if ok is true.
struct SParsed {
    uint32_t state;
    bool ok; // every part of the name was understood
};

// The state word a name spells: its tokens' bits ORed in order.
constexpr SParsed ParseName(std::string_view name)
{
    // Names that do not follow the pattern of texture, walk and modes are looked up whole, with
    // their state word written out. None of them contains a texture token, so the token parser
    // would reject them.
    struct SWhole {
        std::string_view name;
        uint32_t state;
    };
    // The prefix "Zi32" does not mean the same bits in all of these: the b15 records carry 0x806
    // and the b32 records 0x106. The spellings for different processor classes map to one state
    // word, as with the four shadow names at 0x10117, which lets PortableOf pair record 276 with
    // record 5.
    constexpr SWhole wholes[] = {
        { "wireframe", RASTER_WIREFRAME },
        { "FlatC", RASTER_FLAT },
        { "Zi32FlatC", 0x107 },
        { "Zi32b15C", 0x806 },
        { "Zi32b15AsmMMX3", 0x806 },
        { "Zi32b32C", 0x106 },
        { "Zi32b32AsmMMX3", 0x106 },
        { "ShadowFlatC", 0x10117 },
        { "ShadowFlatK63D", 0x10117 },
        { "ShadowFlatP!!!", 0x10117 },
        { "ShadowFlatPII", 0x10117 },
    };
    // Runs before any token is taken, and compares the full name. If the "Zi32" prefix were
    // consumed first, "Zi32b15C" would collect the Z bits of the textured records and then fail at
    // the texture token.
    for (const SWhole& w : wholes)
        if (name == w.name)
            return { w.state, true };

    // A spelling and the state bits it adds. Zero bits are meaningful: such a token has to be
    // consumed for parsing to go on, but leaves the state as it is.
    struct SToken {
        std::string_view text;
        uint32_t bits;
    };
    // Longer spellings first where one begins another.
    constexpr SToken textures[] = {
        { "Texture1516", RASTER_TEXTURE },
        { "Texture16", RASTER_TEXTURE },
        { "Texture32", RASTER_TEXTURE32 | RASTER_TEXTURE },
        { "Texture8", RASTER_TEXTURE8 | RASTER_TEXTURE },
    };
    // Exactly one walk must follow the texture. "Linear" adds no bits, so a linear record is
    // recognised by the absence of the perspective bits, which is what the twin search in kStates
    // tests.
    constexpr SToken walks[] = { { "Linear", 0 }, { "FastPerspective", RASTER_FASTPERSPECTIVE } };
    // Several spellings lead to the same bit because some names are shortened: "Goudmono",
    // "Gourdmon5" and "Goudm156" all count as RASTER_GOURAUDMONO. Only "Opacity" and "Opacit"
    // overlap here; with the short one first, "Opacity" would leave a "y" that no token or tail
    // accepts. "Transparency" has no bit of its own, since the words around it carry the meaning.
    constexpr SToken modes[] = {
        { "Add", RASTER_ADD },
        { "SrcSubDest", RASTER_SRCSUBDEST },
        { "DestSubSrc", RASTER_DESTSUBSRC },
        { "Var", RASTER_VAR },
        { "Transparency", 0 },
        { "Opacity", RASTER_OPACITY },
        { "Opacit", RASTER_OPACITY },
        { "Gouraudmono", RASTER_GOURAUDMONO },
        { "Goudmono", RASTER_GOURAUDMONO },
        { "Gourdmon5", RASTER_GOURAUDMONO },
        { "Goudm156", RASTER_GOURAUDMONO },
    };

    // As an example, "Zi32Texture8FastPerspectiveVarTransparencyGoudmono1516K63D" loses "Zi32",
    // "Texture8" and "FastPerspective" in turn, then "Var", "Transparency" and "Goudmono" in the
    // mode loop. The rest, "1516K63D", goes to IsTail. Its state is the three Z bits with the
    // 8-bit texture, fast perspective, Var and intensity bits.
    uint32_t state = 0;
    std::string_view s = name;
    // The prefix is optional; a name without it simply gets no Z bits. It has to be tried first
    // because the texture token is expected at the very front of what remains.
    if (Take(s, "Zi32"))
        state |= RASTER_DEPTH | RASTER_ZBUFFER | RASTER_Z32;
    // One of the tokens, the first that the rest of the name starts with.
    auto takeOne = [&](const auto& tokens) {
        // Works on the enclosing state and s by reference, so a hit both adds the bits and
        // shortens the text. The parameter is generic because the token tables differ in length.
        // At most one token is taken in each call, even if the next one would match as well.
        for (const SToken& t : tokens)
            if (Take(s, t.text)) {
                state |= t.bits;
                return true;
            }
        return false;
    };
    // Both parts are required and have a fixed order. The walk is tried only after a texture was
    // found, and a missing part returns at once with the bits gathered so far and ok false.
    if (!takeOne(textures) || !takeOne(walks))
        return { state, false };
    // Takes modes until none fits, in whatever order they come, so "GouraudmonoOpacity" and
    // "OpacityGouraudmono" give the same state. The loop ends because every token has at least one
    // character and each hit shortens the text; an empty spelling added to the table would make it
    // run forever. Having no modes at all is valid, as in "Texture8Linear1516C".
    while (takeOne(modes)) { }
    // Unknown text in the middle of a name stops the mode loop and is still at the front here, so
    // this one test also covers misspelled modes.
    return { state, IsTail(s) };
}

// The low byte of the kind, such as 0x10 for kind 0x0610 and 0x28 for 0x1028. It separates the
// processor classes regardless of the target, so records that draw into different targets can
// share it.
constexpr uint32_t ClassByte(size_t record) { return KindOf(record) & 0xFF; }

// Portable records whose state differs from their name: the 8-bit blends with Z of
// records 52 and 53 use the intensity their names leave out; the scaled 16-bit
// modes named with Gouraudmono use none.
constexpr uint32_t PortableException(size_t record, uint32_t state)
{
    // These records are given by number, so they have to be renumbered if names are added or
    // removed before them. The added bit lets the processor-specific records find them: record
    // 144, the K63D form with "Goudmono" in its name, gets the same state as record 52 and so has
    // it as its portable record.
    if (record == 52 || record == 53)
        return state | RASTER_GOURAUDMONO;
    // The name is needed again because the state alone does not show the spelling: "Texture1516"
    // and "Texture16" both become RASTER_TEXTURE.
    std::string_view name = kNames[record];
    // All parts of the test are needed. Record 61,
    // "Texture1516LinearAddVarTransparencyGouraudmono1516C", passes and loses the intensity bit,
    // which makes its state equal to that of record 215,
    // "Texture16LinearAddVarTransparency1516K63D". Record 64 contains the same words but has no
    // Add, SrcSubDest or DestSubSrc bit, so it keeps its intensity. Record 65 has "Opacity"
    // between the words and is not matched by the search.
    if (ClassByte(record) == RASTER_CLASS_PORTABLE && name.find("Texture1516") != std::string_view::npos
        && name.find("VarTransparencyGouraudmono") != std::string_view::npos
        && (state & (RASTER_ADD | RASTER_SRCSUBDEST | RASTER_DESTSUBSRC)) != 0)
        return state & ~RASTER_GOURAUDMONO;
    // Every other record keeps the state its name spells.
    return state;
}

// Every record's state word, with the twin flag on the processor-specific
// FastPerspective records that directly follow their Linear twin of the same kind.
inline constexpr std::array<uint32_t, RASTER_ROUTINE_COUNT> kStates = [] {
    // Built by a lambda that is called on the spot, so the whole table is a compile-time constant.
    // That also guards the name list: if kNames had fewer names than RASTER_ROUTINE_COUNT, the
    // remaining entries would be null pointers, and making a string_view from one is not a
    // constant expression, so the build would stop.
    std::array<uint32_t, RASTER_ROUTINE_COUNT> states {};
    // The first pass completes all states, exceptions included, before the second compares
    // neighbours. Only the state member of the parse result is used here; ok is left to other
    // callers of ParseName.
    for (size_t i = 0; i < RASTER_ROUTINE_COUNT; ++i)
        states[i] = PortableException(i, ParseName(kNames[i]).state);
    // Starts at 1 because record 0 has no predecessor, and i - 1 would wrap around. The flags can
    // be written into the array while it is being read: a record that was just flagged is a
    // perspective record, and as a predecessor it is turned down by the test on p.
    for (size_t i = 1; i < RASTER_ROUTINE_COUNT; ++i) {
        uint32_t s = states[i], p = states[i - 1];
        // The last comparison demands that the pair differ in nothing but the walk. Record 138
        // follows its linear form 137 with the same modes and is flagged. Record 245, the plain
        // perspective form, follows 244, which has opacity and intensity, so it is not. In the
        // groups that list four linear records and then four perspective ones, no record gets the
        // flag. The kind test keeps a pair from forming across a border between different kinds.
        if (ClassByte(i) != RASTER_CLASS_PORTABLE && (s & RASTER_PERSPECTIVE) && KindOf(i - 1) == KindOf(i)
            && !(p & RASTER_PERSPECTIVE) && (p | RASTER_FASTPERSPECTIVE) == s)
            states[i] |= RASTER_LINEARTWIN;
    }
    // The array is returned by value and becomes the constant itself, so nothing is computed at
    // start-up.
    return states;
}();

// A plain table read, so callers do not parse the name again. There is no range check: record must
// be below RASTER_ROUTINE_COUNT. In a constant expression a larger index fails to compile.
constexpr uint32_t StateOf(size_t record) { return kStates[record]; }

// The first portable record drawing the state of `record` (twin flag aside) into the
// same target, or 0 when none does.
constexpr size_t PortableOf(size_t record)
{
    // Scans from the front, so the lowest matching record wins. A portable record is compared with
    // itself too and is its own result unless an earlier one has the same state and target.
    for (size_t j = 0; j < RASTER_ROUTINE_COUNT; ++j) {
        // Processor-specific records are passed over even when their state matches; without this,
        // a record could be answered with one of another processor class.
        if (ClassByte(j) != RASTER_CLASS_PORTABLE)
            continue;
        // The twin flag is removed from the searched state because portable records never receive
        // it; with the flag left in, record 138 would match nothing. The target has to be compared
        // as well, since equal states occur for different targets: records 102 and 118 both draw a
        // plain linear 32-bit texture, and record 257, with kind 0x0810, belongs to 118 with kind
        // 0x0801, not to 102 with kind 0x1001.
        if (kStates[j] == (kStates[record] & ~RASTER_LINEARTWIN)
            && (KindOf(j) & RASTER_TARGET_MASK) == (KindOf(record) & RASTER_TARGET_MASK))
            return j;
    }
    // Zero is also a real result, because record 0 is the portable wireframe record and finds
    // itself. For other records it means no counterpart: record 151 combines Add with intensity
    // and without Var, which no portable record does.
    return 0;
}

} // namespace raster_names
