// Choosing the training images among the candidate crops (train_faces): small
// crops give exact squared distances, and sharpening the k-medoids choice
// against all persons swaps crops within each person's candidates so that
// fewer candidates lie nearer to someone else's chosen crop, alike on any
// number of threads.
#include "../../tools/train_faces_choice.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr int cropSize = 150;

cv::Mat plain(int value) { return cv::Mat(cropSize, cropSize, CV_8UC1, cv::Scalar(value)); }

// `base` plus `lightness` with noise of up to `spread` on every pixel.
cv::Mat noisy(std::mt19937& random, const cv::Mat& base, int lightness, int spread) {
    cv::Mat gray(cropSize, cropSize, CV_8UC1);
    std::uniform_int_distribution<int> offset(-spread, spread);
    for (int y = 0; y < cropSize; ++y) {
        for (int x = 0; x < cropSize; ++x) {
            gray.at<std::uint8_t>(y, x) =
                cv::saturate_cast<std::uint8_t>(base.at<std::uint8_t>(y, x) + lightness + offset(random));
        }
    }
    return gray;
}

cv::Mat noise(std::mt19937& random, int spread) { return noisy(random, plain(128), 0, spread); }

// Persons whose crops share a soft pattern of their own, each crop lighter
// or darker as a whole and with noise: a light crop may lie nearer to a light
// crop of someone else than to a dark one of its own person.
std::vector<std::vector<cv::Mat>> noisyPersons(int persons, int perPerson) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> lightness(-15, 15);
    std::vector<std::vector<cv::Mat>> candidates(persons);
    for (int p = 0; p < persons; ++p) {
        cv::Mat pattern;
        cv::GaussianBlur(noise(random, 120), pattern, cv::Size(0, 0), 10);
        for (int i = 0; i < perPerson; ++i) candidates[p].push_back(noisy(random, pattern, lightness(random), 20));
    }
    return candidates;
}

// How many candidates lie nearer (or as near) to someone else's chosen crop
// than to their own, by squared pixel distance on the small crops.
int wrongCount(const std::vector<std::vector<cv::Mat>>& candidates, const std::vector<std::vector<int>>& chosen, int side) {
    auto small = [side](const cv::Mat& gray) {
        cv::Mat out;
        cv::resize(gray, out, cv::Size(side, side), 0, 0, cv::INTER_AREA);
        return out;
    };
    int wrong = 0;
    for (std::size_t p = 0; p < candidates.size(); ++p) {
        for (const cv::Mat& crop : candidates[p]) {
            double own = DBL_MAX, other = DBL_MAX;
            for (std::size_t q = 0; q < chosen.size(); ++q) {
                for (int k : chosen[q]) {
                    double& nearest = q == p ? own : other;
                    nearest = std::min(nearest, cv::norm(small(crop), small(candidates[q][k]), cv::NORM_L2SQR));
                }
            }
            wrong += own >= other ? 1 : 0;
        }
    }
    return wrong;
}

}  // namespace

class SmallCropDistances : public ::testing::TestWithParam<int> {};

TEST_P(SmallCropDistances, AreOpenCvsSquaredDistancesOfTheShrunkCrops) {
    const int side = GetParam();
    std::mt19937 random(side);
    std::vector<cv::Mat> grays;
    for (int value : {0, 255, 128}) grays.push_back(plain(value));
    for (int i = 0; i < 3; ++i) grays.push_back(noise(random, 127));
    const trainChoice::SmallCrops crops(grays, side, 2);
    ASSERT_EQ(crops.count(), static_cast<int>(grays.size()));
    std::vector<std::int32_t> row(grays.size());
    for (std::size_t a = 0; a < grays.size(); ++a) {
        crops.distancesFrom(static_cast<int>(a), row.data());
        for (std::size_t b = 0; b < grays.size(); ++b) {
            cv::Mat sa, sb;
            cv::resize(grays[a], sa, cv::Size(side, side), 0, 0, cv::INTER_AREA);
            cv::resize(grays[b], sb, cv::Size(side, side), 0, 0, cv::INTER_AREA);
            EXPECT_EQ(row[b], static_cast<std::int32_t>(cv::norm(sa, sb, cv::NORM_L2SQR))) << a << " to " << b;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sides, SmallCropDistances, ::testing::Values(1, 25, 75, 150),
                         [](const ::testing::TestParamInfo<int>& info) { return "side" + std::to_string(info.param); });

TEST(TrainingChoice, SharpeningMovesACoveringCropToTheBorderWithAnotherPerson) {
    // Person 0 is mostly dark with two brighter crops near person 1; the
    // medoid sits among the dark ones, so the bright ones are nearer to
    // person 1's medoid. One brighter crop of person 0 serves all of them.
    const std::vector<std::vector<cv::Mat>> candidates = {
        {plain(100), plain(101), plain(102), plain(103), plain(104), plain(130), plain(131)},
        {plain(145), plain(150), plain(160)}};
    std::vector<std::vector<int>> chosen = trainChoice::chooseAllMedoids(candidates, {1, 1}, 1);
    EXPECT_EQ(chosen, (std::vector<std::vector<int>>{{3}, {1}}));
    trainChoice::Sharpening settings;
    const trainChoice::SharpeningReport report = trainChoice::Sharpener(candidates, chosen, settings).run();
    EXPECT_EQ(report.wrongBefore, 2);
    EXPECT_EQ(report.wrongAfter, 0);
    EXPECT_LT(report.lossAfter, report.lossBefore);
    EXPECT_GE(chosen[0][0], 5) << "a brighter crop of person 0";
    EXPECT_EQ(wrongCount(candidates, chosen, settings.side), 0);
}

class SharpeningOnThreads : public ::testing::TestWithParam<int> {};

TEST_P(SharpeningOnThreads, KeepsEachPersonsShareOfTheirOwnCandidatesAndChoosesAlike) {
    const std::vector<std::vector<cv::Mat>> candidates = noisyPersons(4, 12);
    const std::vector<int> counts = {3, 3, 2, 2};
    std::vector<std::vector<int>> one = trainChoice::chooseAllMedoids(candidates, counts, 1);
    std::vector<std::vector<int>> many = trainChoice::chooseAllMedoids(candidates, counts, GetParam());
    ASSERT_EQ(one, many);
    trainChoice::Sharpening settings;
    const int before = wrongCount(candidates, one, settings.side);
    const trainChoice::SharpeningReport a = trainChoice::Sharpener(candidates, one, settings).run();
    settings.workers = GetParam();
    const trainChoice::SharpeningReport b = trainChoice::Sharpener(candidates, many, settings).run();
    EXPECT_EQ(one, many);
    EXPECT_EQ(a.swaps, b.swaps);
    EXPECT_GT(a.swaps, 0);
    EXPECT_LT(a.wrongAfter, a.wrongBefore);
    EXPECT_EQ(a.wrongBefore, before);
    EXPECT_EQ(a.wrongAfter, wrongCount(candidates, one, settings.side));
    EXPECT_LE(a.lossAfter, a.lossBefore);
    for (std::size_t p = 0; p < one.size(); ++p) {
        ASSERT_EQ(static_cast<int>(one[p].size()), counts[p]);
        std::vector<int> sorted = one[p];
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end()) << "person " << p << " chose a crop twice";
        EXPECT_GE(sorted.front(), 0);
        EXPECT_LT(sorted.back(), static_cast<int>(candidates[p].size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, SharpeningOnThreads, ::testing::Values(2, 3, 8),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "workers" + std::to_string(info.param);
                         });
