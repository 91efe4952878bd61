#include "EigenfacesSearch.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr int blockRows = 16;                              // rows summed in float before the double add
constexpr int lineFloats = 16;                             // floats per 64-byte cache line
constexpr double floatUnit = 1.0 / (1 << 24);              // unit roundoff of float
constexpr double relativeTolerance = 1e-4;                 // distances vouched for to this fraction
constexpr int minRowsPerStripe = 1024;                     // smaller pieces cost more than they save

// Sum of squares with independent lanes, so that the loop vectorises.
double sumOfSquares(const double* a, const double* b, int n) {
    double lanes[8] = {};
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        for (int l = 0; l < 8; ++l) {
            const double t = a[k + l] - b[k + l];
            lanes[l] += t * t;
        }
    }
    for (; k < n; ++k) lanes[0] += (a[k] - b[k]) * (a[k] - b[k]);
    return ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
}

// y[0..stride) = sum over rows j0..j1 of d[j] * row j of w. Each block of
// rows is summed in float, then added to the double accumulators.
void projectRows(const cv::Mat& w, const float* d, int j0, int j1, double* y) {
    const int stride = w.cols;
    std::fill(y, y + stride, 0.0);
    int j = j0;
    for (; j + blockRows <= j1; j += blockRows) {
        const float* r = w.ptr<float>(j);
        const float* dj = d + j;
        for (int k = 0; k < stride; ++k) {
            float s = dj[0] * r[k];
            for (int b = 1; b < blockRows; ++b) s += dj[b] * r[b * stride + k];
            y[k] += s;
        }
    }
    for (; j < j1; ++j) {
        const float* r = w.ptr<float>(j);
        for (int k = 0; k < stride; ++k) y[k] += d[j] * r[k];
    }
}

}  // namespace

double EigenfacesSearch::errorPerUnit(double eigenvectorNorm) {
    // A block sum of n float products is off by at most about n roundings of
    // its terms; the float copies of eigenvectors and face add one each. The
    // small absolute term covers OpenCV's own double rounding.
    return ((blockRows + 4) * floatUnit + 1e-9) * eigenvectorNorm;
}

void EigenfacesSearch::clear() {
    *this = EigenfacesSearch();
}

void EigenfacesSearch::build(const cv::face::BasicFaceRecognizer& model) {
    build(model, {});
}

void EigenfacesSearch::build(const cv::face::BasicFaceRecognizer& model, const std::vector<cv::Mat>& trainingImages) {
    clear();
    if (!copyModel(model)) {
        clear();
        return;
    }
    if (trainingImages.empty() || !byImages.build(model, trainingImages)) copyFloatRoute(model);
}

bool EigenfacesSearch::copyModel(const cv::face::BasicFaceRecognizer& model) {
    const cv::Mat w = model.getEigenVectors();
    const std::vector<cv::Mat> p = model.getProjections();
    const cv::Mat l = model.getLabels();
    if (!eigenfacesMatricesFit(model)) return false;
    if (l.type() != CV_32SC1 || l.total() != p.size() || !l.isContinuous()) return false;
    components = w.cols;
    for (const cv::Mat& row : p) {
        projections.insert(projections.end(), row.ptr<double>(), row.ptr<double>() + components);
        largestProjectionNorm = std::max(largestProjectionNorm, std::sqrt(row.dot(row)));
    }
    labels.assign(l.ptr<int>(), l.ptr<int>() + l.total());
    threshold = model.getThreshold();
    pixels = w.rows;
    distances.resize(labels.size());
    return true;
}

void EigenfacesSearch::copyFloatRoute(const cv::face::BasicFaceRecognizer& model) {
    const cv::Mat w = model.getEigenVectors();
    const cv::Mat m = model.getMean();
    mean.assign(m.ptr<double>(), m.ptr<double>() + w.rows);
    const int rows = w.rows;
    stride = (components + lineFloats - 1) / lineFloats * lineFloats;
    eigenvectors = cv::Mat::zeros(rows, stride, CV_32F);
    std::vector<double> rowNorms(rows);
    cv::parallel_for_(cv::Range(0, rows), [&](const cv::Range& range) {
        for (int j = range.start; j < range.end; ++j) {
            const double* in = w.ptr<double>(j);
            float* out = eigenvectors.ptr<float>(j);
            double sum = 0;
            for (int k = 0; k < components; ++k) {
                out[k] = static_cast<float>(in[k]);
                sum += static_cast<double>(out[k]) * out[k];
            }
            rowNorms[j] = sum;
        }
    });
    double sum = 0;
    for (double n : rowNorms) sum += n;
    eigenvectorNorm = std::sqrt(sum);
    centred.resize(pixels);
    projection.resize(stride);
}

bool EigenfacesSearch::projectFace(const cv::Mat& face, double& perUnit) {
    if (!byImages.empty()) {
        perUnit = byImages.errorPerUnit();
        return byImages.project(face, projection, centredNorm);
    }
    if (!centre(face)) return false;
    project();
    perUnit = errorPerUnit(eigenvectorNorm);
    return true;
}

bool EigenfacesSearch::centre(const cv::Mat& face) {
    if (empty() || face.type() != CV_8UC1 || face.dims > 2 || static_cast<int>(face.total()) != pixels) return false;
    // OpenCV subtracts the mean from the face in double; the difference is rounded to float once.
    double lanes[8] = {};
    int j = 0;
    for (int r = 0; r < face.rows; ++r) {
        const uchar* px = face.ptr<uchar>(r);
        for (int c = 0; c < face.cols; ++c, ++j) {
            const double v = px[c] - mean[j];
            centred[j] = static_cast<float>(v);
            lanes[j & 7] += v * v;
        }
    }
    double norm = 0;
    for (double lane : lanes) norm += lane;
    centredNorm = std::sqrt(norm);
    return true;
}

void EigenfacesSearch::project() {
    const int stripes = std::max(1, std::min(cv::getNumThreads(), pixels / minRowsPerStripe));
    const int blocks = (pixels + blockRows - 1) / blockRows;
    const int blocksPerStripe = (blocks + stripes - 1) / stripes;
    partials.resize(static_cast<std::size_t>(stripes) * stride);
    cv::parallel_for_(cv::Range(0, stripes), [&](const cv::Range& range) {
        for (int s = range.start; s < range.end; ++s) {
            const int j0 = std::min(pixels, s * blocksPerStripe * blockRows);
            const int j1 = std::min(pixels, (s + 1) * blocksPerStripe * blockRows);
            projectRows(eigenvectors, centred.data(), j0, j1, partials.data() + static_cast<std::size_t>(s) * stride);
        }
    }, stripes);
    std::copy(partials.begin(), partials.begin() + stride, projection.begin());
    for (int s = 1; s < stripes; ++s) {
        const double* part = partials.data() + static_cast<std::size_t>(s) * stride;
        for (int k = 0; k < stride; ++k) projection[k] += part[k];
    }
}

int EigenfacesSearch::nearest(double bound, double& distance) {
    const std::size_t images = labels.size();
    double best2 = DBL_MAX;
    int best = -1;
    for (std::size_t i = 0; i < images; ++i) {
        distances[i] = sumOfSquares(projection.data(), projections.data() + i * components, components);
        if (distances[i] < best2) {                        // strict: on a tie the earlier image wins
            best2 = distances[i];
            best = static_cast<int>(i);
        }
    }
    if (best < 0) return -1;
    const double d = std::sqrt(best2);
    // Too close to zero for the bound to be within the tolerance of it.
    if (!std::isfinite(d) || d <= bound * (1 + 1 / relativeTolerance)) return -1;
    // Another label within twice the bound might be OpenCV's nearest.
    const double reach = (d + 2 * bound) * (d + 2 * bound);
    for (std::size_t i = 0; i < images; ++i) {
        if (labels[i] != labels[best] && distances[i] <= reach) return -1;
    }
    distance = d;
    return best;
}

bool EigenfacesSearch::predict(const cv::Mat& face, int& label, double& distance) {
    double perUnit = 0;
    if (!projectFace(face, perUnit)) return false;
    double projectionNorm = 0;
    for (int k = 0; k < components; ++k) projectionNorm += projection[k] * projection[k];
    const double bound = perUnit * centredNorm +
                         1e-9 * (std::sqrt(projectionNorm) + largestProjectionNorm);
    double d = 0;
    const int best = nearest(bound, d);
    if (best < 0 || std::abs(d - threshold) <= bound) return false;
    if (d < threshold) {
        label = labels[best];
        distance = d;
    } else {                                               // OpenCV's answer when nothing is near enough
        label = -1;
        distance = DBL_MAX;
    }
    return true;
}
