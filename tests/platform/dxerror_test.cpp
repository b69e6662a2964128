#include "os/dxresult.h"
#include "platform/DXError.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

TEST(DXCheck, NamesTheDirectDrawResultAndTheOperation)
{
    try {
        DXCheckDirectDraw("CDirectDrawWindow::Flip", DDERR_SURFACELOST);
    } catch (const Morvane::CDirectDrawException& e) {
        EXPECT_STREQ(e.what(), "Direct Draw (DDERR_SURFACELOST) : CDirectDrawWindow::Flip\n");
        EXPECT_EQ(uint32_t(e.m_result), 0x887601C2u);
        return;
    }
    FAIL() << "no exception";
}

TEST(DXCheck, ExceptionCanBeCaughtAlongItsChain)
{
    EXPECT_THROW(DXCheckDirectDraw("Blit", D3DERR_INBEGIN), Morvane::CDirectXException);
    EXPECT_THROW(DXCheckDirectDraw("Blit", D3DERR_INBEGIN), Morvane::CException);
    EXPECT_THROW(DXCheckDirectDraw("Blit", D3DERR_INBEGIN), std::runtime_error);
    EXPECT_THROW(DXCheckDirectInput("x", DIERR_INPUTLOST), Morvane::CDirectInputException);
    try {
        DXCheckDirectDraw("Clear", D3DERR_INVALIDMATRIX);
    } catch (std::exception& e) {
        EXPECT_STREQ(e.what(), "Direct Draw (D3DERR_INVALIDMATRIX) : Clear\n");
        auto* dx = dynamic_cast<Morvane::CDirectXException*>(&e);
        ASSERT_NE(dx, nullptr);
        EXPECT_EQ(dx->m_result, D3DERR_INVALIDMATRIX);
        Morvane::CDirectXException copy(*dx);
        EXPECT_STREQ(copy.what(), e.what());
        EXPECT_EQ(copy.m_result, dx->m_result);
    }
}

TEST(DXCheck, UnknownResultGivesAnEmptyMessage)
{
    try {
        DXCheckDirectDraw("CDirectDrawSurface::Lock", HRESULT(0x88769999u));
    } catch (const Morvane::CDirectXException& e) {
        EXPECT_STREQ(e.what(), "");
        EXPECT_EQ(uint32_t(e.m_result), 0x88769999u);
    }
    try {
        DXCheckDirectInput("x", DDERR_SURFACELOST);
    } catch (const Morvane::CDirectXException& e) {
        EXPECT_STREQ(e.what(), "");
    }
}

TEST(DXCheck, DirectInputNamesTheLastRowOfASharedCode)
{
    struct Case {
        uint32_t code;
        const char* text;
    };
    const Case cases[] = {
        { 0x80070005u, "Direct Input (DIERR_HANDLEEXISTS) : DXDispatch, keyboard handling\n" },
        { 0x80070002u, "Direct Input (DIERR_OBJECTNOTFOUND) : DXDispatch, keyboard handling\n" },
        { 0x8007001Eu, "Direct Input (DIERR_INPUTLOST) : DXDispatch, keyboard handling\n" },
        { 0x80040206u, "Direct Input (DIERR_INCOMPLETEEFFECT) : DXDispatch, keyboard handling\n" },
        { 0x8007000Cu, "Direct Input (DIERR_NOTACQUIRED) : DXDispatch, keyboard handling\n" },
    };
    for (const Case& c : cases) {
        try {
            DXCheckDirectInput("DXDispatch, keyboard handling", HRESULT(c.code));
        } catch (const Morvane::CDirectInputException& e) {
            EXPECT_STREQ(e.what(), c.text);
            EXPECT_EQ(uint32_t(e.m_result), c.code);
        }
    }
}

TEST(DXResultTables, HoldTheRowsInTheirOrder)
{
    ASSERT_EQ(DXDirectDrawResultCount, 190u);
    ASSERT_EQ(DXDirectInputResultCount, 30u);
    EXPECT_STREQ(DXDirectDrawResultNames[0].name, "DD_OK");
    EXPECT_EQ(DXDirectDrawResultNames[0].code, 0);
    std::set<HRESULT> codes;
    for (size_t i = 0; i < DXDirectDrawResultCount; ++i)
        codes.insert(DXDirectDrawResultNames[i].code);
    EXPECT_EQ(codes.size(), 190u);
    for (size_t i = 2; i < 111; ++i)
        EXPECT_LT(std::string(DXDirectDrawResultNames[i - 1].name), DXDirectDrawResultNames[i].name);
    EXPECT_STREQ(DXDirectDrawResultNames[111].name, "D3DERR_BADMAJORVERSION");
    for (size_t i = 112; i < 190; ++i)
        EXPECT_LT(uint32_t(DXDirectDrawResultNames[i - 1].code), uint32_t(DXDirectDrawResultNames[i].code));
    EXPECT_STREQ(DXDirectInputResultNames[0].name, "DI_OK");
    EXPECT_STREQ(DXDirectInputResultNames[29].name, "DIERR_EFFECTPLAYING");
}

TEST(DXResultTables, KnownValues)
{
    struct Case {
        HRESULT code;
        uint32_t value;
    };
    const Case cases[] = {
        { DDERR_SURFACELOST, 0x887601C2u },
        { DDERR_WASSTILLDRAWING, 0x8876021Cu },
        { DDERR_SURFACEBUSY, 0x887601AEu },
        { DDERR_INVALIDMODE, 0x88760078u },
        { DDERR_NOEXCLUSIVEMODE, 0x887600E1u },
        { DDERR_GENERIC, 0x80004005u },
        { DDERR_INVALIDPARAMS, 0x80070057u },
        { DDERR_OUTOFMEMORY, 0x8007000Eu },
        { DDERR_UNSUPPORTED, 0x80004001u },
        { DDERR_NOTINITIALIZED, 0x800401F0u },
        { D3DERR_BADMAJORVERSION, 0x887602BCu },
        { D3DERR_INVALIDVERTEXFORMAT, 0x88760800u },
        { D3DERR_NOTINBEGINSTATEBLOCK, 0x88760836u },
        { DIERR_NOTBUFFERED, 0x80040207u },
    };
    for (const Case& c : cases)
        EXPECT_EQ(uint32_t(c.code), c.value);
}

} // namespace
