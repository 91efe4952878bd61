/*
 * Projects a face onto an Eigenfaces model's components using exact integer dot products with the
 * model's own 8-bit training images, instead of streaming the double eigenvectors. `build` first
 * runs `copyModel`, which copies the pixels, the mean and the per-image mean products, and sorts
 * components into spanned and direct ones. It then runs `makeFromDots`, which turns the model's
 * projections into scaled rows. Last, `checkedError` compares `project` with a direct double
 * projection on two noise faces. Any failure clears the object, so `empty()` signals that callers
 * should use their own route.
 */
#include "EigenfacesByImages.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double varianceFloor = 1e-10;                    // below this share of the largest: no variance
constexpr std::size_t mostDirect = 8;                      // more components without variance: not this route
constexpr double acceptedError = 1e-9;                     // per unit; 1e-5 of the distances' tolerance
constexpr double errorMargin = 100;
constexpr int imagesPerStripe = 16;
// Each byte product is at most 255 * 255 = 65025, and 32768 of them sum to 2,130,739,200, below
// the int32 limit of 2,147,483,647. So each run's int32 sum is added to the 64-bit total before it
// could overflow.
constexpr int exactRun = 32768;                            // 32768 * 255 * 255 still fits an int32

// a . b over n bytes, exact.
std::int64_t byteDot(const std::uint8_t* a, const std::uint8_t* b, int n) {
    std::int64_t total = 0;
    for (int start = 0; start < n; start += exactRun) {
        const int end = std::min(n, start + exactRun);
        std::int32_t sum = 0;
        for (int k = start; k < end; ++k) sum += a[k] * b[k];
        total += sum;
    }
    return total;
}

// a . b with independent lanes, so that the loop vectorises.
template <typename T>
double laneDot(const double* a, const T* b, int n) {
    // Eight accumulators let iterations proceed independently. Leftover terms go to lane 0: for n
    // = 20 the loop covers 0..15 and lane 0 takes 16..19. The lanes are then added pairwise.
    double lanes[8] = {};
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        for (int l = 0; l < 8; ++l) lanes[l] += a[k + l] * b[k + l];
    }
    for (; k < n; ++k) lanes[0] += a[k] * b[k];
    return ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
}

// Copies a CV_8UC1 matrix of any shape, row by row, to out.
void copyBytes(const cv::Mat& image, std::uint8_t* out) {
    // Copying through `ptr(r)` row by row skips any row padding, so a non-continuous submatrix
    // still lands packed in `out`.
    for (int r = 0; r < image.rows; ++r) out = std::copy_n(image.ptr<std::uint8_t>(r), image.cols, out);
}

bool isFace(const cv::Mat& image, int pixels) {
    // Any 2-D shape with the right pixel count passes: with 10000 pixels, both 1 x 10000 and 100 x
    // 100 are accepted.
    return image.type() == CV_8UC1 && image.dims <= 2 && static_cast<int>(image.total()) == pixels;
}

}  // namespace

bool eigenfacesMatricesFit(const cv::face::BasicFaceRecognizer& model) {
    const cv::Mat w = model.getEigenVectors();
    const cv::Mat m = model.getMean();
    const std::vector<cv::Mat> p = model.getProjections();
    // Continuity is required because the mean and the projection rows are later read as flat
    // arrays through `ptr<double>()`.
    if (w.empty() || p.empty() || w.type() != CV_64FC1 || !w.isContinuous()) return false;
    if (m.type() != CV_64FC1 || static_cast<int>(m.total()) != w.rows || !m.isContinuous()) return false;
    for (const cv::Mat& row : p) {
        if (row.type() != CV_64FC1 || static_cast<int>(row.total()) != w.cols || !row.isContinuous()) return false;
    }
    return true;
}

void EigenfacesByImages::clear() {
    *this = EigenfacesByImages();
}

bool EigenfacesByImages::build(const cv::face::BasicFaceRecognizer& model, const std::vector<cv::Mat>& trainingImages) {
    clear();
    // Either step may fail after filling some members, so the object is reset to keep `empty()`
    // true for an unusable object.
    if (!copyModel(model, trainingImages) || !makeFromDots(model.getProjections())) {
        clear();
        return false;
    }
    const double error = checkedError(model);
    if (!(error <= acceptedError)) {                       // also refuses a NaN
        clear();
        return false;
    }
    // The 1e-15 floor keeps a zero measured error from giving a zero bound. With `errorMargin`
    // 100, a measured 3e-12 becomes an `errorPerUnit` of 3e-10.
    unitError = std::max(error, 1e-15) * errorMargin;
    return true;
}

bool EigenfacesByImages::copyModel(const cv::face::BasicFaceRecognizer& model,
                                   const std::vector<cv::Mat>& trainingImages) {
    const cv::Mat w = model.getEigenVectors();
    const cv::Mat m = model.getMean();
    const std::vector<cv::Mat> p = model.getProjections();
    if (!eigenfacesMatricesFit(model) || p.size() < 2 || p.size() != trainingImages.size()) return false;
    for (const cv::Mat& image : trainingImages) {
        if (!isFace(image, w.rows)) return false;
    }
    pixels = w.rows;
    images = static_cast<int>(p.size());
    components = w.cols;
    mean.assign(m.ptr<double>(), m.ptr<double>() + pixels);
    meanSquare = laneDot(mean.data(), mean.data(), pixels);
    imagePixels.resize(static_cast<std::size_t>(images) * pixels);
    for (int i = 0; i < images; ++i) {
        std::uint8_t* x = imagePixels.data() + static_cast<std::size_t>(i) * pixels;
        copyBytes(trainingImages[i], x);
        // Storing x_i . mean once per image leaves only the integer dots to compute per face.
        imageMean.push_back(laneDot(mean.data(), x, pixels));
    }

    // Components of no variance are rounding noise of the eigen solver, not
    // in the images' span: they are projected directly.
    const cv::Mat values = model.getEigenValues();
    if (values.type() != CV_64FC1 || static_cast<int>(values.total()) != components) return false;
    double largest = 0;
    // With eigenvalues 5e6, 2e3 and 1e-7, the cut is 1e-10 * 5e6 = 5e-4, so the first two go to
    // spanned and the last to direct.
    for (int k = 0; k < components; ++k) largest = std::max(largest, std::abs(values.at<double>(k)));
    for (int k = 0; k < components; ++k) {
        (std::abs(values.at<double>(k)) > varianceFloor * largest ? spanned : direct).push_back(k);
    }
    // Each direct component costs a full double dot over all pixels per face, so more than
    // `mostDirect` of them refuses the route, as does having no spanned component.
    if (spanned.empty() || direct.size() > mostDirect) return false;
    for (int k : direct) {
        std::vector<double> vector(pixels);
        // Column k of w is copied out contiguously so that the per-face dot product can stream it.
        for (int j = 0; j < pixels; ++j) vector[j] = w.at<double>(j, k);
        directMean.push_back(laneDot(vector.data(), mean.data(), pixels));
        directVectors.push_back(std::move(vector));
    }
    return true;
}

// fromDots is P with each row divided by its square, the eigenvalue of the
// images' scatter. The check in build vouches for it.
bool EigenfacesByImages::makeFromDots(const std::vector<cv::Mat>& projections) {
    // Row r belongs to component `spanned[r]`; `project` uses the same mapping to put each result
    // in place.
    fromDots.create(static_cast<int>(spanned.size()), images, CV_64F);
    for (int r = 0; r < fromDots.rows; ++r) {
        double* row = fromDots.ptr<double>(r);
        for (int i = 0; i < images; ++i) row[i] = projections[i].at<double>(spanned[r]);
        const double square = laneDot(row, row, images);
        // A zero or NaN square leaves nothing to divide by, so such a row refuses the route.
        if (!(square > 0)) return false;
        for (int i = 0; i < images; ++i) row[i] /= square;
    }
    return true;
}

// Projects noise faces both ways; a model trained on other images (or in
// another order) disagrees by far more than rounding.
double EigenfacesByImages::checkedError(const cv::face::BasicFaceRecognizer& model) {
    const cv::Mat w = model.getEigenVectors();
    // A fixed seed makes the measured error, and so `errorPerUnit`, repeat for the same model.
    cv::RNG random(20240611);
    double worst = 0;
    for (int test = 0; test < 2; ++test) {
        cv::Mat face(1, pixels, CV_8UC1);
        random.fill(face, cv::RNG::UNIFORM, 0, 256);
        std::vector<double> projection;
        double norm = 0;
        project(face, projection, norm);
        std::vector<double> exact(components, 0.0);
        // The reference computes w^T (x - mean) in double directly, accumulating over pixels one
        // eigenvector row at a time.
        for (int j = 0; j < pixels; ++j) {
            const double v = face.at<std::uint8_t>(j) - mean[j];
            const double* row = w.ptr<double>(j);
            for (int k = 0; k < components; ++k) exact[k] += row[k] * v;
        }
        double error = 0;
        for (int k = 0; k < components; ++k) error += (projection[k] - exact[k]) * (projection[k] - exact[k]);
        // Dividing by the face's distance from the mean gives a per-unit figure, which callers
        // multiply back by `centredNorm`.
        worst = std::max(worst, std::sqrt(error) / norm);
    }
    return worst;
}

void EigenfacesByImages::imageDots() {
    // With 40 images there are (40 + 15) / 16 = 3 stripes, the last covering images 32..39. Each
    // thread writes only its own `dots[i]`, so there is no locking.
    const int stripes = (images + imagesPerStripe - 1) / imagesPerStripe;
    cv::parallel_for_(cv::Range(0, stripes), [&](const cv::Range& range) {
        const int first = range.start * imagesPerStripe, end = std::min(images, range.end * imagesPerStripe);
        for (int i = first; i < end; ++i) {
            dots[i] = byteDot(imagePixels.data() + static_cast<std::size_t>(i) * pixels, query.data(), pixels);
        }
    }, stripes);
}

bool EigenfacesByImages::project(const cv::Mat& face, std::vector<double>& projection, double& centredNorm) {
    if (empty() || !isFace(face, pixels)) return false;
    query.resize(pixels);
    copyBytes(face, query.data());
    dots.resize(images);
    imageDots();

    const double faceMean = laneDot(mean.data(), query.data(), pixels);
    // |x - mean|^2 = x . x - 2 x . mean + mean . mean, with x . x exact
    const double norm = std::max(0.0, static_cast<double>(byteDot(query.data(), query.data(), pixels)) -
                                          2 * faceMean + meanSquare);
    // a_i . v = x_i . x - x_i . mean - x . mean + mean . mean
    centredDots.resize(images);
    for (int i = 0; i < images; ++i) {
        // With `dots[i]` = x . x_i, this is x_i . x - x_i . mean - (x . mean - mean . mean), which
        // equals a_i . v.
        centredDots[i] = (static_cast<double>(dots[i]) - imageMean[i]) - (faceMean - meanSquare);
    }
    projection.assign(components, 0.0);
    for (std::size_t r = 0; r < spanned.size(); ++r) {
        // Row r of `fromDots` times c gives l_k (w_k . v) / l_k, the component itself, for k =
        // `spanned[r]`.
        projection[spanned[r]] = laneDot(fromDots.ptr<double>(static_cast<int>(r)), centredDots.data(), images);
    }
    for (std::size_t d = 0; d < direct.size(); ++d) {
        // w_k . (x - mean) is split into w_k . x minus the precomputed w_k . mean.
        projection[direct[d]] = laneDot(directVectors[d].data(), query.data(), pixels) - directMean[d];
    }
    centredNorm = std::sqrt(norm);
    return true;
}
