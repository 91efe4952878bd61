#pragma once
// Choosing the training images among the candidate crops of every person.
// The recognizer predicts the person of the nearest training image (Eigenfaces
// with every component keeps the distances within the training images' span,
// so it ranks training images nearly as pixel distances do).
//
// First each person's share is filled by k-medoids over that person's
// candidates, so that every candidate lies close to a chosen one. Then the
// choice is sharpened against all persons at once: a person's chosen crop is
// swapped for another of their candidates when that lowers the soft count of
// candidates (of every person) whose nearest chosen crop shows someone else.
// A candidate counts 1 / (1 + (other / own)^k), with own and other its squared
// distances to the nearest chosen crop of its own person and of anyone else:
// near 1 when someone else's crop is nearer, near 0 when its own is clearly
// nearer, so the candidates on the border between two persons weigh most.
// The sharpening takes distances on small crops in integers, which is quick
// and chooses alike on every machine.

#include "train_faces_parallel.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace trainChoice {

// ---------------------------------------------------------------------------
// k-medoids over one person's candidates: greedy build, then swaps. Distances
// are taken on crops of half the size, which ranks them alike at a quarter of
// the cost.

inline cv::Mat distanceMatrix(const std::vector<cv::Mat>& grays) {
    const int half = grays.empty() ? 0 : grays.front().cols / 2;
    cv::Mat rows(static_cast<int>(grays.size()), half * half, CV_32F);
    for (std::size_t i = 0; i < grays.size(); ++i) {
        cv::Mat small;
        cv::resize(grays[i], small, cv::Size(half, half), 0, 0, cv::INTER_AREA);
        small.reshape(1, 1).convertTo(rows.row(static_cast<int>(i)), CV_32F);
    }
    cv::Mat distances(rows.rows, rows.rows, CV_32F);
    for (int i = 0; i < rows.rows; ++i) {
        for (int j = i; j < rows.rows; ++j) {
            const float d = static_cast<float>(cv::norm(rows.row(i), rows.row(j), cv::NORM_L2));
            distances.at<float>(i, j) = distances.at<float>(j, i) = d;
        }
    }
    return distances;
}

inline double coverCost(const cv::Mat& distances, const std::vector<int>& chosen) {
    double cost = 0;
    for (int i = 0; i < distances.rows; ++i) {
        float nearest = FLT_MAX;
        for (int c : chosen) nearest = std::min(nearest, distances.at<float>(i, c));
        cost += nearest;
    }
    return cost;
}

inline std::vector<int> chooseMedoids(const cv::Mat& distances, int count) {
    std::vector<int> chosen;
    const int n = distances.rows;
    while (static_cast<int>(chosen.size()) < std::min(count, n)) {
        int best = -1;
        double bestCost = DBL_MAX;
        for (int c = 0; c < n; ++c) {
            if (std::find(chosen.begin(), chosen.end(), c) != chosen.end()) continue;
            std::vector<int> trial = chosen;
            trial.push_back(c);
            const double cost = coverCost(distances, trial);
            if (cost < bestCost) bestCost = cost, best = c;
        }
        chosen.push_back(best);
    }
    // Swap a chosen crop for another while that lowers the cost.
    for (bool improved = true; improved;) {
        improved = false;
        double cost = coverCost(distances, chosen);
        for (std::size_t k = 0; k < chosen.size(); ++k) {
            for (int c = 0; c < n; ++c) {
                if (std::find(chosen.begin(), chosen.end(), c) != chosen.end()) continue;
                std::vector<int> trial = chosen;
                trial[k] = c;
                const double trialCost = coverCost(distances, trial);
                if (trialCost < cost - 1e-6) cost = trialCost, chosen = trial, improved = true;
            }
        }
    }
    return chosen;
}

// Every person's medoids: counts[p] of candidates[p], persons spread over the workers.
inline std::vector<std::vector<int>> chooseAllMedoids(const std::vector<std::vector<cv::Mat>>& candidates,
                                                      const std::vector<int>& counts, int workers) {
    std::vector<std::vector<int>> chosen(candidates.size());
    trainParallel::forEachIndex(static_cast<int>(candidates.size()), workers, [&](int, int p) {
        chosen[p] = chooseMedoids(distanceMatrix(candidates[p]), counts[p]);
    });
    return chosen;
}

// ---------------------------------------------------------------------------
// Sharpening the choice against all persons.

// Gray crops shrunk to side x side, as rows of 16-bit pixels with their squared
// norms, for exact squared distances.
class SmallCrops {
public:
    SmallCrops(const std::vector<cv::Mat>& grays, int side, int workers)
        : count_(static_cast<int>(grays.size())), length(side * side), pixels(grays.size() * length),
          norms(grays.size()) {
        if (side < 1 || side > 150) throw std::runtime_error("small crops must be 1 to 150 pixels wide");
        trainParallel::forEachIndex(count_, workers, [&](int, int i) {
            cv::Mat small;
            cv::resize(grays[i], small, cv::Size(side, side), 0, 0, cv::INTER_AREA);
            std::int16_t* row = &pixels[static_cast<std::size_t>(i) * length];
            std::int32_t norm = 0;
            for (int k = 0; k < length; ++k) {
                row[k] = small.at<std::uint8_t>(k / side, k % side);
                norm += row[k] * row[k];
            }
            norms[i] = norm;
        });
    }

    int count() const { return count_; }

    // Squared distances from crop `a` to every crop, into out[0 .. count).
    void distancesFrom(int a, std::int32_t* out) const {
        const std::int16_t* x = &pixels[static_cast<std::size_t>(a) * length];
        for (int b = 0; b < count_; ++b) {
            const std::int16_t* y = &pixels[static_cast<std::size_t>(b) * length];
            std::int32_t dot = 0;
            for (int k = 0; k < length; ++k) dot += x[k] * y[k];
            out[b] = static_cast<std::int32_t>(std::int64_t{norms[a]} + norms[b] - 2 * std::int64_t{dot});
        }
    }

private:
    int count_, length;
    std::vector<std::int16_t> pixels;
    std::vector<std::int32_t> norms;
};

// The nearest two of a group of chosen crops, by slot.
struct Nearest {
    std::int32_t first = INT32_MAX, second = INT32_MAX;
    int firstSlot = -1, secondSlot = -1;

    void add(std::int32_t d, int slot) {
        if (d < first) second = first, secondSlot = firstSlot, first = d, firstSlot = slot;
        else if (d < second) second = d, secondSlot = slot;
    }
    std::int32_t without(int slot) const { return slot == firstSlot ? second : first; }
    bool holds(int slot) const { return slot == firstSlot || slot == secondSlot; }
};

struct Sharpening {
    int side = 25;                                         // small crop side in pixels
    int passes = 2;                                        // rounds over every chosen crop
    double sharpness = 25;                                 // k above
    int workers = 1;
};

struct SharpeningReport {
    int swaps = 0, wrongBefore = 0, wrongAfter = 0;        // candidates nearest to someone else's crop
    double lossBefore = 0, lossAfter = 0;
};

class Sharpener {
public:
    // candidates[p]: person p's crops; chosen[p]: indices into candidates[p].
    Sharpener(const std::vector<std::vector<cv::Mat>>& candidates, std::vector<std::vector<int>>& chosen,
              const Sharpening& settings)
        : settings(settings), chosen(chosen), crops(flatten(candidates), settings.side, settings.workers) {
        for (std::size_t p = 0; p < chosen.size(); ++p) {
            for (std::size_t k = 0; k < chosen[p].size(); ++k) slots.push_back({static_cast<int>(p), static_cast<int>(k)});
        }
        slotDistances.resize(slots.size() * static_cast<std::size_t>(items()));
        trainParallel::forEachIndex(static_cast<int>(slots.size()), settings.workers, [&](int, int s) {
            crops.distancesFrom(itemOf(slots[s]), slotRow(s));
        });
        own.resize(items());
        other.resize(items());
        for (int x = 0; x < items(); ++x) refresh(x, true), refresh(x, false);
    }

    SharpeningReport run() {
        SharpeningReport report;
        report.wrongBefore = wrong(), report.lossBefore = loss();
        for (int pass = 0; pass < settings.passes; ++pass) {
            int swaps = 0;
            for (int p = 0; p < static_cast<int>(chosen.size()); ++p) swaps += sharpenPerson(p);
            report.swaps += swaps;
            if (swaps == 0) break;
        }
        report.wrongAfter = wrong(), report.lossAfter = loss();
        return report;
    }

private:
    struct Slot {
        int person, index;                                 // chosen[person][index]
    };

    std::vector<cv::Mat> flatten(const std::vector<std::vector<cv::Mat>>& candidates) {
        std::vector<cv::Mat> all;
        for (std::size_t p = 0; p < candidates.size(); ++p) {
            first.push_back(static_cast<int>(all.size()));
            for (const cv::Mat& gray : candidates[p]) all.push_back(gray), personOf.push_back(static_cast<int>(p));
        }
        first.push_back(static_cast<int>(all.size()));
        return all;
    }

    int items() const { return crops.count(); }
    int itemOf(const Slot& s) const { return first[s.person] + chosen[s.person][s.index]; }
    std::int32_t* slotRow(int s) { return &slotDistances[static_cast<std::size_t>(s) * items()]; }

    // Item x's nearest chosen crops of its own person (own) or of others.
    void refresh(int x, bool ofOwn) {
        Nearest n;
        for (int s = 0; s < static_cast<int>(slots.size()); ++s) {
            if ((slots[s].person == personOf[x]) == ofOwn) n.add(slotRow(s)[x], s);
        }
        (ofOwn ? own : other)[x] = n;
    }

    double lossOf(std::int32_t ownDistance, std::int32_t otherDistance) const {
        const double ratio = (static_cast<double>(otherDistance) + 1) / (static_cast<double>(ownDistance) + 1);
        return 1 / (1 + std::pow(ratio, settings.sharpness));
    }
    double loss() const {
        double total = 0;
        for (int x = 0; x < items(); ++x) total += lossOf(own[x].first, other[x].first);
        return total;
    }
    int wrong() const {
        int count = 0;
        for (int x = 0; x < items(); ++x) count += own[x].first >= other[x].first ? 1 : 0;
        return count;
    }

    // One round over person p's chosen crops; the number of swaps.
    int sharpenPerson(int p) {
        const int n = first[p + 1] - first[p];
        std::vector<std::int32_t> distances(static_cast<std::size_t>(n) * items());
        trainParallel::forEachIndex(n, settings.workers, [&](int, int c) {
            crops.distancesFrom(first[p] + c, &distances[static_cast<std::size_t>(c) * items()]);
        });
        int swaps = 0;
        for (int s = 0; s < static_cast<int>(slots.size()); ++s) {
            if (slots[s].person != p) continue;
            const int best = bestCandidate(s, distances);
            if (best < 0) continue;
            chosen[p][slots[s].index] = best;
            std::copy_n(&distances[static_cast<std::size_t>(best) * items()], items(), slotRow(s));
            for (int x = 0; x < items(); ++x) {
                Nearest& n = personOf[x] == p ? own[x] : other[x];
                if (n.holds(s)) refresh(x, personOf[x] == p);
                else n.add(slotRow(s)[x], s);
            }
            ++swaps;
        }
        return swaps;
    }

    // The candidate of slot s's person that lowers the loss most in place of
    // the slot's crop, or -1 when none lowers it.
    int bestCandidate(int s, const std::vector<std::int32_t>& distances) const {
        const int p = slots[s].person;
        // Each item's distances without the slot's crop: a candidate changes an
        // item only when it comes nearer than the threshold.
        std::vector<std::int32_t> ownWithout(items()), otherWithout(items()), threshold(items());
        std::vector<double> base(items());
        for (int x = 0; x < items(); ++x) {
            const bool mine = personOf[x] == p;
            ownWithout[x] = mine ? own[x].without(s) : own[x].first;
            otherWithout[x] = mine ? other[x].first : other[x].without(s);
            threshold[x] = mine ? ownWithout[x] : otherWithout[x];
            base[x] = lossOf(ownWithout[x], otherWithout[x]);
        }
        const int n = first[p + 1] - first[p];
        std::vector<double> change(n, DBL_MAX);
        trainParallel::forEachIndex(n, settings.workers, [&](int, int c) {
            const std::vector<int>& mine = chosen[p];
            if (c != mine[slots[s].index] && std::find(mine.begin(), mine.end(), c) != mine.end()) return;
            const std::int32_t* d = &distances[static_cast<std::size_t>(c) * items()];
            double sum = 0;
            for (int x = 0; x < items(); ++x) {
                if (d[x] >= threshold[x]) continue;
                const bool ofP = personOf[x] == p;
                sum += (ofP ? lossOf(d[x], otherWithout[x]) : lossOf(ownWithout[x], d[x])) - base[x];
            }
            change[c] = sum;
        });
        const int current = chosen[p][slots[s].index];
        const int best = static_cast<int>(std::min_element(change.begin(), change.end()) - change.begin());
        return change[best] < change[current] - 1e-9 ? best : -1;
    }

    Sharpening settings;
    std::vector<std::vector<int>>& chosen;
    std::vector<int> first, personOf;                      // first item of each person; person of each item
    SmallCrops crops;
    std::vector<Slot> slots;
    std::vector<std::int32_t> slotDistances;               // slots x items
    std::vector<Nearest> own, other;
};

}  // namespace trainChoice
