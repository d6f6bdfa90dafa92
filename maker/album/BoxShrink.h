#pragma once
// Rows of three bytes a pixel brought down by whole k x k boxes of pixels
// (their mean), fed one row at a time: a large picture shown small need
// never be held whole. What is left of a side past the last whole box is
// dropped.

#include <QImage>

#include <algorithm>
#include <vector>

class BoxShrink {
public:
    // width, height: of the rows fed; the result is width / k by height / k.
    BoxShrink(int width, int height, int k)
        : k_(std::max(1, k)), out_(width / k_, height / k_, QImage::Format_RGB888), sums_(size_t(out_.width()) * 3)
    { }

    // The next row, width pixels of three bytes.
    void add(const uchar* in)
    {
        const int y = rows_ / k_;
        ++rows_;
        if (y >= out_.height())
            return;
        const int w = out_.width();
        for (int x = 0; x < w * 3; x += 3)
            for (int i = 0; i < k_; ++i, in += 3)
                sums_[size_t(x)] += in[0], sums_[size_t(x) + 1] += in[1], sums_[size_t(x) + 2] += in[2];
        if (rows_ % k_ != 0)
            return;
        uchar* out = out_.scanLine(y);
        const quint32 box = quint32(k_ * k_);
        for (size_t i = 0; i < sums_.size(); ++i)
            out[i] = uchar((sums_[i] + box / 2) / box);
        std::fill(sums_.begin(), sums_.end(), 0);
    }

    // Null when there was not memory for it.
    QImage take() { return std::move(out_); }

private:
    int k_;
    QImage out_;
    std::vector<quint32> sums_;
    int rows_ = 0;
};
