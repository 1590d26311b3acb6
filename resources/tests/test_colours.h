// A colour definition for the resource tests: a name, a type, two property words and the
// ink sources of the base class.
#pragma once

#include <memory>
#include <string>

#include "resources/colour_definition.h"

class TestColour : public ColourDefinition {
public:
    explicit TestColour(std::string name, ColourDefinitionType type = ColourDefinitionType::ordinary)
        : name_(std::move(name)), type_(type) {}
    std::unique_ptr<ColourDefinition> copyColourDefinition() const override { return std::make_unique<TestColour>(*this); }
    ColourDefinitionType colourDefinitionType() const override { return type_; }
    std::string colourDefinitionName() const override { return name_; }
    void setColourDefinitionName(const std::string& name) override { name_ = name; }
    uint8_t propertyByte() const override { return property; }
    uint32_t stateWord() const override { return state; }

    uint8_t property = 0;
    uint32_t state = 0;

private:
    std::string name_;
    ColourDefinitionType type_;
};
