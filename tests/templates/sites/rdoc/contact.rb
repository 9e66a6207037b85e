# A contact card, version 1.5: write to ann@example.org.
class Contact
  # The phone number, as in +44 20 7946 0958.
  PHONE = "+44 20 7946 0958"

  # Makes a card for +name+, aged 2.0.
  def initialize(name)
    @name = name
  end

  # The card's text: "Call 555-1234."
  def to_s
    "#{@name}: call 555-1234."
  end
end
