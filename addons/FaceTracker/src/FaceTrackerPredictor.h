#pragma once
// FaceTrackerPredictor: dlib's 68-point landmark model (a cascade of
// regression forests, read from dlib's own file format) evaluated exactly as
// dlib::shape_predictor evaluates it, bit for bit, but with the model laid
// out for a frame loop.
//
// Why: dlib keeps every tree leaf (136 floats) in a heap allocation of its
// own, some 120 000 of them over 65 MB. One prediction reads one leaf per
// tree, 7 500 leaves; between two frames the drawing and the detector push
// them out of the caches, and the pass then spends most of its time waiting
// on memory (about 4 ms instead of 1). Here every cascade's leaves sit in one
// block, backed by huge pages where the system offers them, and each cascade
// first walks all its trees, then adds the leaves it chose while prefetching
// the ones a few trees ahead. The sums are taken in dlib's order, so the
// points are the same.
//
// Thread safety: load() and deserialize() write the model and need the
// object to themselves; after that, any number of threads may call
// operator() at once (it only reads the model).

#include <dlib/image_processing/full_object_detection.h>
#include <dlib/image_processing/shape_predictor.h>
#include <dlib/opencv/cv_image.h>

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class FaceTrackerPredictor {
public:
    FaceTrackerPredictor();
    ~FaceTrackerPredictor();
    FaceTrackerPredictor(FaceTrackerPredictor&&) noexcept;
    FaceTrackerPredictor& operator=(FaceTrackerPredictor&&) noexcept;
    FaceTrackerPredictor(const FaceTrackerPredictor&) = delete;
    FaceTrackerPredictor& operator=(const FaceTrackerPredictor&) = delete;

    // Reads a model in dlib's shape_predictor format; throws
    // dlib::serialization_error for anything else (the object is then empty).
    void load(std::istream& in);
    bool empty() const { return cascades.empty(); }
    unsigned long num_parts() const { return initialShape.size() / 2; }

    // The landmarks of the face inside rect, as dlib::shape_predictor gives them.
    dlib::full_object_detection operator()(const dlib::cv_image<unsigned char>& image,
                                           const dlib::rectangle& rect) const;

private:
    struct Split {                                         // one tree node: pixel difference against a threshold
        unsigned int idx1;
        unsigned int idx2;
        float thresh;
    };
    struct Cascade {
        std::vector<Split> splits;                         // tree after tree, splitsPerTree each
        std::vector<unsigned long> anchorIdx;              // the feature pixels, relative to the shape
        std::vector<dlib::vector<float, 2>> deltas;
        std::size_t trees = 0;
        std::size_t leafOffset = 0;                        // first float of the cascade's leaves in the block
    };
    struct BlockFree {
        void operator()(float* p) const;
    };

    void addForest(const std::vector<dlib::impl::regression_tree>& forest, Cascade& cascade, float* block,
                   std::size_t& used) const;
    void addLeaves(const Cascade& cascade, const std::vector<float>& features, std::vector<const float*>& chosen,
                   dlib::matrix<float, 0, 1>& shape) const;

    dlib::matrix<float, 0, 1> initialShape;
    std::vector<Cascade> cascades;
    std::unique_ptr<float[], BlockFree> leaves;            // every leaf of every cascade, dims floats each
    std::size_t splitsPerTree = 0;
    std::size_t dims = 0;                                  // floats per leaf: two per landmark
};

// dlib's stream reading for this type, so that dlib::deserialize(path) >> predictor works.
void deserialize(FaceTrackerPredictor& item, std::istream& in);
