#include "WicPictures.h"

#include <propvarutil.h>
#include <wincodec.h>
#include <windows.h>

#include <algorithm>

#include "BitmapHeader.h"
#include "ColorKey.h"
#include "FileIo.h"
#include "JpegRisk.h"
#include "JpegShowRule.h"
#include "PictureErrorText.h"
#include "Strings.h"
#include "Upright.h"

namespace win {
namespace {

template <class T> class Com {
public:
    Com() = default;
    ~Com() { reset(); }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    T** put()
    {
        reset();
        return &p_;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset()
    {
        if (p_)
            p_->Release();
        p_ = nullptr;
    }

private:
    T* p_ = nullptr;
};

std::string reason(HRESULT hr)
{
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   DWORD(hr), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring w = text ? text : L"";
    if (text)
        LocalFree(text);
    while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' ' || w.back() == L'.'))
        w.pop_back();
    return pictureErrorText(static_cast<uint32_t>(hr), narrow(w));
}

// EXIF orientation (1-8) of a JPEG frame; 1 when it has none.
int orientation(IWICBitmapFrameDecode* frame)
{
    Com<IWICMetadataQueryReader> query;
    if (FAILED(frame->GetMetadataQueryReader(query.put())) || !query)
        return 1;
    PROPVARIANT v;
    PropVariantInit(&v);
    int o = 1;
    if (SUCCEEDED(query->GetMetadataByName(L"/app1/ifd/{ushort=274}", &v)) && v.vt == VT_UI2)
        o = v.uiVal;
    PropVariantClear(&v);
    return o >= 1 && o <= 8 ? o : 1;
}

// What the file's own bytes say before WIC is given it: why it must not
// be (empty when it may), and a JPEG's EXIF orientation (WIC's metadata
// query answers nothing on some systems: wine). One read of the file, one
// walk over its markers.
struct FileLook {
    std::string refusal;
    int orientation = 1;
};

// The album's one JPEG rule, kept as the other players keep it: WIC would
// show some JPEGs a browser cannot, and the players must not disagree.
FileLook lookAtJpeg(const std::string& path)
{
    FileLook look;
    std::string data;
    const orv::ReadResult read = orv::readFile(path, data, size_t(orv::kJpegShowLimits.maxFileBytes));
    if (read == orv::ReadResult::TooLarge) {
        look.refusal = "the file is too large";
        return look;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    if (read != orv::ReadResult::Ok || data.size() < 2 || bytes[0] != 0xff || bytes[1] != 0xd8)
        return look; // no JPEG, or not there: WIC says why
    const orv::JpegShape shape = orv::jpegShape(bytes, data.size());
    look.refusal = orv::jpegShowRefusal(shape, data.size());
    look.orientation = shape.orientation;
    return look;
}

FileLook lookAt(const std::string& path)
{
    const std::string bitmap = orv::bitmapDecodeRisk(path);
    if (!bitmap.empty())
        return {bitmap, 1};
    return lookAtJpeg(path);
}

// Puts the stored pixels upright (EXIF orientation o). Done on the shown
// size, after scaling, where it costs little.
void makeUpright(Pixels& p, int o)
{
    if (o <= 1 || o > 8)
        return;
    const orv::Size up = orv::uprightSize({p.w, p.h}, o);
    std::vector<uint32_t> out(size_t(up.w) * size_t(up.h));
    orv::turnUpright(p.px.data(), size_t(p.w), {p.w, p.h}, out.data(), size_t(up.w), o);
    p.w = up.w;
    p.h = up.h;
    p.px.swap(out);
}

// In bands of rows, so a decode no longer wanted stops between them.
HRESULT copyOut(IWICBitmapSource* source, Pixels& p, const std::atomic<bool>* abandon = nullptr)
{
    UINT w = 0, h = 0;
    HRESULT hr = source->GetSize(&w, &h);
    if (FAILED(hr))
        return hr;
    p.w = int(w);
    p.h = int(h);
    p.px.assign(size_t(w) * size_t(h), 0);
    const UINT band = 64;
    for (UINT y = 0; y < h && SUCCEEDED(hr); y += band) {
        if (abandon && abandon->load())
            return E_ABORT;
        const WICRect rows{0, INT(y), INT(w), INT(std::min(band, h - y))};
        hr = source->CopyPixels(&rows, w * 4, UINT(rows.Height) * w * 4,
                                reinterpret_cast<BYTE*>(p.px.data() + size_t(y) * size_t(w)));
    }
    return hr;
}

} // namespace

WicDecoder::WicDecoder()
{
    CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IWICImagingFactory),
                     reinterpret_cast<void**>(&factory_));
}

WicDecoder::~WicDecoder()
{
    if (factory_)
        factory_->Release();
}

namespace {

struct Frame {
    Com<IWICBitmapDecoder> decoder;
    Com<IWICBitmapFrameDecode> frame;
    Com<IWICFormatConverter> converter; // the frame as premultiplied BGRA
    bool bitmap = false;
    int orientation = 1;
    UINT w = 0, h = 0;
};

// fileOrientation: the orientation the file's EXIF block gives, taken
// where WIC's own query answers none.
HRESULT openFrame(IWICImagingFactory* factory, const std::string& path, int fileOrientation, Frame& f)
{
    if (!factory)
        return E_NOINTERFACE;
    const std::wstring wide = widen(path);
    HRESULT hr = factory->CreateDecoderFromFilename(wide.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                    f.decoder.put());
    if (SUCCEEDED(hr))
        hr = f.decoder->GetFrame(0, f.frame.put());
    if (FAILED(hr))
        return hr;
    GUID container{};
    f.decoder->GetContainerFormat(&container);
    f.bitmap = IsEqualGUID(container, GUID_ContainerFormatBmp);
    if (IsEqualGUID(container, GUID_ContainerFormatJpeg)) {
        f.orientation = orientation(f.frame.get());
        if (f.orientation == 1)
            f.orientation = fileOrientation;
    }
    hr = f.frame->GetSize(&f.w, &f.h);
    if (SUCCEEDED(hr))
        hr = factory->CreateFormatConverter(f.converter.put());
    if (SUCCEEDED(hr))
        hr = f.converter->Initialize(f.frame.get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr,
                                     0.0, WICBitmapPaletteTypeCustom);
    if (SUCCEEDED(hr) && (f.w == 0 || f.h == 0))
        hr = WINCODEC_ERR_BADIMAGE;
    return hr;
}

// The frame, keyed when it is a bitmap, scaled to w x h (stored orientation).
HRESULT decodeScaled(IWICImagingFactory* factory, Frame& f, UINT w, UINT h, Pixels& out,
                     const std::atomic<bool>* abandon = nullptr)
{
    IWICBitmapSource* source = f.converter.get();
    Pixels keyed;
    Com<IWICBitmap> keyedBitmap;
    HRESULT hr = S_OK;
    if (f.bitmap) {
        // The key colour is taken from the picture's own pixels, before any
        // scaling blends it into its neighbours.
        hr = copyOut(source, keyed, abandon);
        if (FAILED(hr))
            return hr;
        orv::keyOutBottomLeft(keyed.px.data(), keyed.w, keyed.h, size_t(keyed.w));
        out.alpha = true;
        if (w == f.w && h == f.h) {
            out.w = keyed.w;
            out.h = keyed.h;
            out.px.swap(keyed.px);
            return S_OK;
        }
        hr = factory->CreateBitmapFromMemory(UINT(keyed.w), UINT(keyed.h), GUID_WICPixelFormat32bppPBGRA,
                                             UINT(keyed.w) * 4, UINT(keyed.px.size() * 4),
                                             reinterpret_cast<BYTE*>(keyed.px.data()), keyedBitmap.put());
        if (FAILED(hr))
            return hr;
        source = keyedBitmap.get();
    }
    if (w == f.w && h == f.h)
        return copyOut(source, out, abandon);
    Com<IWICBitmapScaler> scaler;
    hr = factory->CreateBitmapScaler(scaler.put());
    if (SUCCEEDED(hr))
        hr = scaler->Initialize(source, w, h, WICBitmapInterpolationModeFant);
    if (SUCCEEDED(hr))
        hr = copyOut(scaler.get(), out, abandon);
    return hr;
}

} // namespace

namespace {

// A picture file at the size `fit` gives, upright; a bitmap keyed or not.
orv::DecodeResult decodeFile(IWICImagingFactory* factory, const std::string& path, orv::Fit fit, orv::Size size,
                             bool keyBitmap, const std::atomic<bool>* abandon)
{
    orv::DecodeResult result;
    Frame f;
    // WIC decodes a bitmap whole: its header is checked first.
    const FileLook look = lookAt(path);
    const std::string& risk = look.refusal;
    HRESULT hr = risk.empty() ? openFrame(factory, path, look.orientation, f) : E_FAIL;
    auto pixels = std::make_shared<Pixels>();
    if (SUCCEEDED(hr)) {
        f.bitmap = f.bitmap && keyBitmap;
        const orv::Size at = orv::decodeSize(fit, size, {int(f.w), int(f.h)}, f.orientation);
        hr = decodeScaled(factory, f, UINT(at.w), UINT(at.h), *pixels, abandon);
    }
    if (FAILED(hr)) {
        result.error = risk.empty() ? reason(hr) : risk;
        return result;
    }
    makeUpright(*pixels, f.orientation);
    result.picture = std::move(pixels);
    return result;
}

} // namespace

orv::DecodeResult WicDecoder::photo(const std::string& path, orv::Size box, const std::atomic<bool>* abandon)
{
    return decodeFile(factory_, path, orv::Fit::Box, box, true, abandon);
}

orv::DecodeResult WicDecoder::background(const std::string& path, bool tiled, orv::Size screen,
                                         const std::atomic<bool>* abandon)
{
    // Drawn as it is, never transparent.
    return decodeFile(factory_, path, tiled ? orv::Fit::Natural : orv::Fit::Exact, screen, false, abandon);
}

} // namespace win
