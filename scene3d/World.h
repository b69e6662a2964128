// The 3D world: the one 3D manager of the program, owned by the engine core.
// It holds the transformed-vertex stream (the quad batch at its head, through
// which every polygon reaches Direct3D), the Direct3D and the software
// renderers with their state blocks, the software rasteriser with its render
// target and depth surface, and four maps by name (case-sensitive): render
// meshes, textures, runtime materials and loaded scenes. Every call picks the
// Direct3D or the software path by the core's hardware flag.
//
// The maps only grow (a scene's removal leaves its meshes, textures and
// materials), and their records never move, so the pointers that materials,
// meshes and objects hold into them stay valid for the whole run.
#pragma once

#include "core/Neighbours.h"
#include "gfx2d/QuadBatch.h"
#include "gfx2d/Texture.h"
#include "math3d/Material.h"
#include "pixel/PixelBuffer.h"
#include "platform/DirectDrawSurface.h"
#include "raster/SoftRasterizer.h"
#include "render/Mesh.h"
#include "render/RenderState.h"
#include "render/Renderer.h"

#include <map>
#include <memory>
#include <string>

class C3DScene;

// The case-insensitive strict order of names (ASCII letters compared in upper
// case, each byte a signed value, so bytes above 127 order first; a proper
// prefix orders before the longer name).
bool NoCaseLess(const std::string& a, const std::string& b);
struct CNoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const { return NoCaseLess(a, b); }
};

class C3DWorld : public CQuadBatch, public CCoreWorld {
public:
    C3DWorld();
    // Destroys the scenes still registered, then the rest.
    ~C3DWorld() override;

    // Prepares the Direct3D device and both state blocks (traces the blending
    // capabilities, "NVIDIA card" on vendor 0x10DE), and creates the depth
    // surface and the render target at screen size. True when a device exists.
    bool CheckDeviceCaps() override;
    // Around a display change: textures and the render target let go, then
    // reloaded and made again (the depth surface too) at the new screen size.
    void ReleaseSurfaces() override;
    void RestoreSurfaces() override;
    void ReleaseTextures();
    void RestoreTextures();
    CQuadBatch* GetQuadBatch() override { return this; }
    ISpritePolygonRenderer* GetSpriteRenderer() override { return &m_d3dRenderer; }

    // A scene built from the ".db" file at `path` and registered under `name`;
    // null (nothing registered) when the file cannot be read. A name already
    // registered builds nothing: its scene is the answer, with an error line.
    C3DScene* LoadScene(const std::string& name, const std::string& path);
    // Unregisters the scene of exactly that name; the caller destroys it.
    bool RemoveScene(const std::string& name);
    C3DScene* FindScene(const std::string& name) const;
    C3DMaterial* FindMaterial(const std::string& name);

    // Bracket the 3D drawing of one frame on the active path.
    void BeginFrame();
    void EndFrame();
    void ClearLights();
    void SetGouraudShading(bool on);

    // True when the core draws through Direct3D.
    static bool Hardware();
    C3DRenderer& ActiveRenderer() { return Hardware() ? m_d3dRenderer : m_softRenderer; }
    // A light leaves both renderers' lists (a scene that dies takes its lights out).
    void ForgetLight(const C3DLight* light);

    CD3DRenderState m_d3dState;
    C3DRenderer m_d3dRenderer { this };
    // The software rasteriser context, made at the first software frame: its
    // construction resets the rasteriser's program-wide routine selection, which
    // the panorama's renderer shares.
    std::unique_ptr<CSoftRasterizer> m_rasterizer;
    CSoftRenderState m_softState;
    C3DRenderer m_softRenderer { nullptr };
    std::map<std::string, C3DMesh> m_meshes;
    std::map<std::string, CTexture> m_textures;
    std::map<std::string, C3DMaterial> m_materials;
    std::map<std::string, C3DScene*> m_scenes;
    CMemorySurface m_depth;
    CDirectDrawSurface m_renderTarget;
    // The screen's back buffer when set (tests), else the core's window's.
    CDirectDrawSurface* m_backBuffer = nullptr;

private:
    CDirectDrawSurface* BackBuffer() const;
    void CreateSurfaces();
    void SetUpDevice();
};

// (Re)fills `surface` with the TGA image "tga\" + name in the format of the
// active path; a 32 x 32 checkerboard when the name is empty or the file is missing.
void LoadTgaTexture(const std::string& name, CDirectDrawSurface& surface);
// Names the texture after the material's texture image and loads it.
void LoadDbTexture(const CDbMaterial& material, CTexture& texture);
