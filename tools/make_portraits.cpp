// Makes the student portraits of the demo data folder from the London Set's
// neutral photos: a centred crop to the portrait aspect, scaled to 467 x 676.
//
//   make_portraits <photo folder> <student list> <output folder>
//
// The student list holds one London person id per line, in student order.
// Student k becomes "sKK_<id>.jpg", so the sorted folder listing gives the
// student order.

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {
constexpr int portraitWidth = 467;
constexpr int portraitHeight = 676;

std::vector<std::string> readIds(const std::string& file) {
    std::vector<std::string> ids;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) ids.push_back(line);
    }
    return ids;
}

// The largest centred rectangle of the portrait aspect.
cv::Rect portraitCrop(const cv::Size& size) {
    int w = size.width;
    int h = static_cast<int>(static_cast<long long>(w) * portraitHeight / portraitWidth);
    if (h > size.height) {
        h = size.height;
        w = static_cast<int>(static_cast<long long>(h) * portraitWidth / portraitHeight);
    }
    return {(size.width - w) / 2, (size.height - h) / 2, w, h};
}

bool makePortrait(const std::string& source, const std::string& target) {
    const cv::Mat photo = cv::imread(source, cv::IMREAD_COLOR);
    if (photo.empty()) {
        std::cerr << "make_portraits: cannot read " << source << "\n";
        return false;
    }
    cv::Mat portrait;
    cv::resize(photo(portraitCrop(photo.size())), portrait, cv::Size(portraitWidth, portraitHeight), 0, 0,
               cv::INTER_CUBIC);
    if (!cv::imwrite(target, portrait, {cv::IMWRITE_JPEG_QUALITY, 92})) {
        std::cerr << "make_portraits: cannot write " << target << "\n";
        return false;
    }
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: make_portraits <photo folder> <student list> <output folder>\n";
        return 2;
    }
    const std::string photos = argv[1];
    const std::string output = argv[3];
    const std::vector<std::string> ids = readIds(argv[2]);
    if (ids.empty()) {
        std::cerr << "make_portraits: no ids in " << argv[2] << "\n";
        return 1;
    }
    for (std::size_t k = 0; k < ids.size(); ++k) {
        const std::string name = std::string(k < 10 ? "s0" : "s") + std::to_string(k) + "_" + ids[k] + ".jpg";
        if (!makePortrait(photos + "/" + ids[k] + "_03.jpg", output + "/" + name)) return 1;
    }
    std::cout << "make_portraits: " << ids.size() << " portraits in " << output << "\n";
    return 0;
}
